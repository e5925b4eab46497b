#include "game/script/ui_system.h"

#include <lua.hpp>

#include "game/flow/game_instance.h"
#include "game/foundation/lua_table.h"
#include "game/foundation/not_built_yet.h"
#include "game/foundation/script_record_table.h"
#include "game/module_data.h"
#include "game/script/popup_layer.h"
#include "game/script/script_system.h"
#include "game/script/ui_lock.h"
#include "game/ui/ui_element_manager.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

UISystem g_uiSystem;
UIFrameTime g_uiFrameTime;
// The record table the init script defines, until the text renderer keeps it.
std::vector<ScriptRecord> g_scriptRecords;

// Adds the render-state groups to UIEnums: the blend modes and shader indices a render_state
// table may name.
void RegisterRenderStateEnums(lua_State* state) {
  lua_getglobal(state, "UIEnums");
  if (!lua_istable(state, -1)) {
    lua_pop(state, 1);
    return;
  }
  lua_pushstring(state, "BlendMode");
  lua_createtable(state, 0, 0);
  SetTableInt(state, "AlphaBlend", 0);
  SetTableInt(state, "Additive", 1);
  SetTableInt(state, "Subtractive", 2);
  lua_rawset(state, -3);
  lua_pushstring(state, "Shader");
  lua_createtable(state, 0, 0);
  SetTableInt(state, "MultiTexture", 0);
  SetTableInt(state, "Alternate", 1);
  lua_rawset(state, -3);
  lua_pop(state, 1);
}

}  // namespace

UISystem& UI() { return g_uiSystem; }
UIFrameTime& FrameTime() { return g_uiFrameTime; }

int PushUIFrameTime(lua_State* state) {
  lua_pushnumber(state, g_uiFrameTime.dt);
  return 1;
}

void UpdateUIFrameTime(UIFrameTime& time, uint32_t now) {
  const uint32_t ticks = now - time.previous;
  time.now = now;
  time.previous = now;
  float dt = static_cast<float>(ticks) * md::Data().kUIFrameTimeScale;
  if (dt > md::Data().kUIFrameTimeMax) {
    dt = md::Data().kUIFrameTimeMax;
  }
  time.dt = dt;
}

void UISystem::Init(loom::gpu::D3DDevice*) {
  Screens().Init();
  ScriptSystem& scripts = Scripts();
  scripts.Create();
  scripts.RunProtected("RegisterRenderStateEnums", RegisterRenderStateEnums);
  scripts.RunInitScript(0);
  scripts.RunProtected("LoadScriptRecordTable",
                       [](lua_State* state) { LoadScriptRecordTable(g_scriptRecords, state); });
  allPadsActive = 1;
  signInChangePending = 0;
  inputEnabled = 1;
  padCheckPending = 0;
}

void UISystem::Frame() {
  UpdateUIFrameTime(g_uiFrameTime, loom::kernel::GetTickCount());
  {
    UILockGuard lock;
    Screens().Update();
    Popup().Update();
    ElementManager().RenderLayers();
  }
  if (signInChangePending != 0 && Game().initJob.state() == BackgroundJob::kIdle) {
    if (allPadsActive == 0) {
      UILockGuard lock;
      Scripts().CallGlobal(Screens().currentScreen, "OnSignInChanged", {}, true);
    } else {
      Screens().PostMessage("SIGNIN_CHANGED", 0.0f, 0.0f);
    }
    signInChangePending = 0;
  }
}

void FlushUIDrawList(UISystem&) { NotBuiltYet("ui", "UIDrawList::Draw"); }

}  // namespace game
