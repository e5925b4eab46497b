#include "game/script/ui_resources.h"

#include <lua.hpp>
#include <string>

#include "game/foundation/crt.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/render/packed_resource.h"
#include "game/render/renderer.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_host_programs.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

// The game formats shader file names into a buffer of this size.
constexpr size_t kShaderPathCapacity = 1024;

// A UI shader file that cannot be loaded is damaged game data: without it every element its pair
// draws (the texts, or the panels) would be missing from every menu, so it ends at the disc-error
// screen as the UI bundle does.
template <typename Shader, typename Loader>
void LoadShader(const std::string& format, const std::string& name, Shader** slot, Loader load) {
  const std::string path = FormatOneString(format, name, kShaderPathCapacity);
  *slot = nullptr;
  if (load(path, slot) < 0 || *slot == nullptr) {
    *slot = nullptr;
    LOOM_LOG_ERROR("script", "The UI shader file {} cannot be loaded", path);
    DiscErrorLoop(path);
  }
}

// Pushes UIEnums; false (with the stack as it was) when the global is not a table.
bool PushUIEnums(lua_State* state) {
  lua_getglobal(state, "UIEnums");
  if (lua_istable(state, -1)) return true;
  lua_pop(state, 1);
  return false;
}

}  // namespace

void LoadUIShaders(UIDrawList& list, loom::gpu::D3DDevice* device) {
  const md::ModuleData& data = md::Data();
  list.device = device;
  // The UI's shader files name the UI framework's host programs, which the device must know
  // before it makes a shader from them.
  if (device != nullptr) AddUIHostPrograms(device->programs());
  list.declaration = loom::gpu::D3DDevice_CreateVertexDeclaration(device, kUIVertexElements.data());
  for (size_t i = 0; i < list.vertexShaders.size(); ++i) {
    const std::string& name = data.kUIShaderNames[i];
    LoadShader(data.kUIVertexShaderFormat, name, &list.vertexShaders[i], LoadVertexShaderFile);
    LoadShader(data.kUIPixelShaderFormat, name, &list.pixelShaders[i], LoadPixelShaderFile);
  }
}

void LoadUITextures(UITextureSet& set) {
  const md::ModuleData& data = md::Data();
  if (set.bundle.Create(data.kUITextureBundleFile) != 0) DiscErrorLoop(data.kUITextureBundleFile);
  for (size_t i = 0; i < set.textures.size(); ++i) {
    set.textures[i] = set.bundle.GetResource(data.kUITextureNames[i].c_str());
  }
}

void RegisterRenderStateEnums(lua_State* state) {
  if (!PushUIEnums(state)) return;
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

void RegisterTextureNames(lua_State* state) {
  if (!PushUIEnums(state)) return;
  const auto& names = md::Data().kUITextureNames;
  lua_pushstring(state, "Textures");
  lua_createtable(state, 0, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    SetTableUInt(state, names[i], static_cast<uint32_t>(i));
  }
  lua_rawset(state, -3);
  lua_pop(state, 1);
}

}  // namespace game
