// Song play's tests: the flow fixture plus a catalogue holding one song ("Skyline", id 12) in
// group 0 with a chart at every level, which the music stream plays, and the objects a frame of
// song play touches.
#pragma once

#include <memory>

#include "game/flow/song_play.h"
#include "game/foundation/scene_list.h"
#include "game/online/song_catalogue.h"
#include "tests/game/flow/flow_fixture.h"

namespace game::testing {

class SongPlayTest : public FlowTest {
 protected:
  static constexpr int32_t kSongId = 12;

  void SetUp() override {
    FlowTest::SetUp();
    // A case that sets up again drops what its first set-up made.
    Catalogue().RemoveGroup(0);
    ConstructSongCatalogue();
    group_ = new SongGroup;
    group_->id = 0;
    group_->viewIds = {{{101, 102, 103}, {111, 112, 113}}};
    song_ = new Song;
    song_->baseName = "Skyline";
    song_->id = kSongId;
    song_->group = group_;
    group_->AddSong(song_);
    Catalogue().InsertGroup(group_);
    Catalogue().InsertSong(song_);
    for (int32_t level = 0; level < kDifficultySlots; ++level) {
      sets_[level] = AddParameterSet(100 + level, song_, level, 0);
      song_->parameterSets[static_cast<size_t>(level)] = sets_[level];
    }
    neighbours_.song = song_;
    neighbours_.musicClockStep = 0.0f;
    neighbours_.reachedTime = 0;
    neighbours_.musicFinished = false;
    neighbours_.musicLoopTime = 0.0f;
    neighbours_.musicLoopLength = 0.0f;
    neighbours_.countInSamples = 0;
    neighbours_.countInSoundSamples = 0;
    RestartCountInClock();
    neighbours_.trackPoints = {};
    neighbours_.pressedInputs.clear();
    neighbours_.meterCues = {};
    neighbours_.statId = 0;
    neighbours_.statsStartResult = false;
    neighbours_.statsViews.clear();

    GameInstance& g = Game();
    g.musicStream->trackName = "Skyline";
    g.particleDrawer = std::make_unique<ParticleDrawer>();
    g.playTimeline->sceneList = &scene_list_;
    g.playTimeline->laneMasks = {};
    g.playTimeline->pressMasks = {};
    g.countInVoice = nullptr;
    g.loopTime = 0.0f;
    g.songTime = 0.0f;
    g.resultsLoop = 0;
    g.heldEventTime = 0.0f;
    g.heldEventValue = 0;
    g.rumbleImpulse = {};
    g.zoom = 0.0f;
    g.zoomTarget = 0.0f;
    g.winTally = {};
    for (PadState& pad : g.pads) pad = PadState{};
    Session().playerCount = 1;
    Session().onePlayerVariant = 0;
    Session().levelIndex = 0;
    Session().options[0] = 0;
  }
  void TearDown() override {
    // The game object outlives the case: the clocks go back to where other cases expect them.
    Game().songTime = 0.0f;
    Game().loopTime = 0.0f;
    Game().playTimeline->sceneList = nullptr;
    Catalogue().RemoveGroup(0);
    FlowTest::TearDown();
  }

  SongParameterSet* AddParameterSet(int32_t id, Song* song, int32_t slot, uint8_t pool) {
    auto* set = new SongParameterSet;
    set->id = id;
    set->group = group_;
    set->song = song;
    set->slot = slot;
    set->pool = pool;
    set->tables[0].pointCount = 3;
    group_->AddParameterSet(set);
    Catalogue().InsertParameterSet(set);
    return set;
  }

  static void SetProgress(PlayerRecord& record, int32_t bit) {
    record.save.progressBits[static_cast<size_t>(bit / 32)] |= 1u << (bit % 32);
  }

  SongGroup* group_ = nullptr;
  Song* song_ = nullptr;
  SongParameterSet* sets_[kDifficultySlots] = {};
  SceneList scene_list_;
};

}  // namespace game::testing
