// The game flow's tests: synthetic module data, a recorder in place of the neighbours, a
// session and tuning block at their start values, and a game object with the objects a song
// start, a song stop and a frame tick touch.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/audio/music_stream.h"
#include "game/fireworks/effect_objects.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/frame_sync.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/tuning_block.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/render/render_objects.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xam_system.h"
#include "tests/game/flow/recording_neighbours.h"

namespace game::testing {

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    loom::gpu::SetVideoMode(loom::gpu::XVideoMode{});
    loom::kernel::ResetUserContexts();
    loom::kernel::XEnableScreenSaver(true);
    SetSessionSettingsFromImage(Session());
    SetSessionStartValues(Session());
    SetTuningBlockFromImage(Tuning());
    for (PlayerRecord& record : PlayerRecords()) record.Reset();
    ProfileJobState().activePlayer = 0;
    GameInstance& g = Game();
    g.musicStream = std::make_unique<MusicStream>();
    g.playTimeline = std::make_unique<PlayTimeline>();
    g.pointSprites = std::make_unique<PointSpriteBatch>();
    g.dynamicMesh = std::make_unique<TripleBufferedMesh>();
    g.timedSystem = std::make_unique<TimedSystem>(16, TimedSystem::NoDeviceResources{});
    g.fadeList = std::make_unique<FadeList>(8);
    g.slotCycler = std::make_unique<SlotCycler>();
    g.userRecords = {};
    g.presenceSet = 0;
    g.currentViewIndex = 0;
    g.viewRecords = {};
    g.songTime = 0.0f;
    g.initJob.Poll();  // a job another case finished
    neighbours_.Clear();
  }
  void TearDown() override {
    for (auto& event : FrameSyncEvents()) event.reset();
    loom::gpu::SetVideoMode(loom::gpu::XVideoMode{});
  }

  // The twelve events as the start-up job leaves them: frame done signalled, the rest not.
  static void CreateFrameSyncEvents() {
    for (auto& event : FrameSyncEvents()) event = loom::kernel::CreateEvent(false, false);
    loom::kernel::SetEvent(FrameSyncEvents()[kFrameDoneEvent].get());
  }
  static bool Signalled(int event) { return FrameSyncEvents()[event]->IsSignalled(); }

  RecordingNeighbours neighbours_;
};

}  // namespace game::testing
