#include "game/script/ui_system.h"

#include <algorithm>
#include <lua.hpp>

#include "game/flow/game_instance.h"
#include "game/flow/game_main.h"
#include "game/flow/game_mode.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/foundation/script_record_table.h"
#include "game/module_data.h"
#include "game/online/system_library.h"
#include "game/render/render_state.h"
#include "game/script/game_constants.h"
#include "game/script/input_translation.h"
#include "game/script/popup_layer.h"
#include "game/script/script_system.h"
#include "game/script/ui_lock.h"
#include "game/script/ui_resources.h"
#include "game/ui/storage_request.h"
#include "game/ui/string_table.h"
#include "game/ui/tagged_text_file.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_element_manager.h"
#include "game/ui/ui_particle_pool.h"
#include "runtime/input/xinput_api.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

// What a pad read answers for a controller that is not plugged in.
constexpr uint32_t kDeviceNotConnected = 1167;

UISystem g_uiSystem;
UIFrameTime g_uiFrameTime;
// The song's clock at the previous SongClockAdvance, and whether it was the music's then.
float g_songClockBefore = 0.0f;
bool g_songClockSeen = false;

}  // namespace

UISystem& UI() { return g_uiSystem; }
UIFrameTime& FrameTime() { return g_uiFrameTime; }

int PushUIFrameTime(lua_State* state) {
  lua_pushnumber(state, g_uiFrameTime.dt);
  return 1;
}

void UpdateUIFrameTime(UIFrameTime& time, uint32_t now, float musicAdvance) {
  const uint32_t ticks = now - time.previous;
  time.now = now;
  time.previous = now;
  float dt = static_cast<float>(ticks) * md::Data().kUIFrameTimeScale;
  if (dt > md::Data().kUIFrameTimeMax) {
    dt = std::max(md::Data().kUIFrameTimeMax, std::min(dt, musicAdvance));
  }
  time.dt = dt;
}

float SongClockAdvance() {
  // The start-up job sets the session's mode on its own thread while the loading frames run; no
  // song plays before it has ended.
  if (StartupJobRunning()) return 0.0f;
  const SessionSettings& session = Session();
  const bool musicClock =
      session.gameMode == kGameModeSongPlay &&
      (session.playState == kPlayStateCountIn || session.playState == kPlayStatePlaying ||
       session.playState == kPlayStateWindDown);
  const float now = Game().songTime;
  const float advance = musicClock && g_songClockSeen ? now - g_songClockBefore : 0.0f;
  g_songClockBefore = now;
  g_songClockSeen = musicClock;
  return advance > 0.0f ? advance : 0.0f;
}

void UISystem::Init(loom::gpu::D3DDevice* device) {
  LoadUIShaders(DrawList(), device);
  DrawList().widescreen = RenderStateRecord().widescreen;
  LoadUITextures(UITextures());
  Text().LoadFont(md::Data().kFontFile);
  Screens().Init();
  ScriptSystem& scripts = Scripts();
  scripts.Create();
  // The constant groups and UIText exist before the init script runs, so it is the first
  // script that sees them.
  scripts.RunProtected("RegisterGameEnums", RegisterGameEnums);
  scripts.RunProtected("StringTable::Load", [](lua_State* state) { Strings().Load(state); });
  scripts.RunProtected("RegisterElementEnums",
                       [](lua_State* state) { RegisterElementEnums(ElementManager(), state); });
  scripts.RunProtected("RegisterRenderStateEnums", RegisterRenderStateEnums);
  scripts.RunProtected("RegisterTextureNames", RegisterTextureNames);
  scripts.RunInitScript(0);
  scripts.RunProtected("SetScriptConsoleSetting", SetScriptConsoleSetting);
  scripts.RunProtected("LoadScriptRecordTable", [](lua_State* state) {
    std::vector<ScriptRecord> records;
    LoadScriptRecordTable(records, state);
    Text().SetIconsFromRecords(records);
  });
  TaggedText().Load(md::Data().kTaggedTextFile);
  allPadsActive = 1;
  signInChangePending = 0;
  inputEnabled = 1;
  padCheckPending = 0;
}

void UISystem::Frame() {
  const auto& md = md::Data();
  UpdateUIFrameTime(g_uiFrameTime, loom::kernel::GetTickCount(), SongClockAdvance());
  if (inputEnabled != 0) PostInputMessages();
  PostStorageStatusMessage(StorageRequestRecord());
  {
    UILockGuard lock;
    Screens().Update();
    Popup().Update();
    // This frame's quads and pooled texts start from slot 0.
    DrawList().BeginFrame();
    Text().ResetPool();
    ElementManager().RenderLayers();
  }
  UIParticles().Update(g_uiFrameTime.dt);
  UIParticles().Render();
  if (signInChangePending != 0 && Game().initJob.state() == BackgroundJob::kIdle) {
    if (allPadsActive == 0) {
      UILockGuard lock;
      Scripts().CallGlobal(Screens().currentScreen, md.kSignInChangedGlobal, {}, true);
    } else {
      Screens().PostMessage(md.kMessageSignInChanged, 0.0f, 0.0f);
    }
    signInChangePending = 0;
  }
  if (padCheckPending != 0) {
    // A controller pulled out of a port the keyboard keeps connected is gone for its player too.
    const uint32_t lost = loom::input::TakeControllersLost();
    for (uint32_t pad = 0; pad < kPadCount; ++pad) {
      loom::input::XInputState state;
      if (game::XInputGetState(pad, &state) == kDeviceNotConnected || (lost >> pad & 1u) != 0) {
        Screens().PostMessage(md.kMessagePadRemoved, static_cast<float>(pad), 0.0f);
      }
    }
    padCheckPending = 0;
  }
}

void FlushUIDrawList(UISystem&) { DrawList().Draw(); }

}  // namespace game
