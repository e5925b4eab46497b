// game/script/ui_resources.h: the UI's drawing resources, made once at UI start-up and kept
// until the process ends: the UIVertex declaration and the two shader pairs the draw list
// switches between, the UI texture bundle, and the UIEnums groups that let scripts name blend
// modes, shader pairs and textures.
#pragma once

#include <array>

#include "runtime/gpu/vertex_elements.h"

struct lua_State;

namespace loom::gpu {
class D3DDevice;
}

namespace game {

class UIDrawList;
struct UITextureSet;

// UIVertex as the UI shaders read it: position, colour and two texture coordinates.
inline constexpr std::array<loom::gpu::D3DVertexElement, 5> kUIVertexElements = {{
    {0, 0, loom::gpu::kDeclFloat3, 0, loom::gpu::kUsagePosition, 0, 0},
    {0, 12, loom::gpu::kDeclColour, 0, loom::gpu::kUsageColour, 0, 0},
    {0, 16, loom::gpu::kDeclFloat2, 0, loom::gpu::kUsageTexCoord, 0, 0},
    {0, 24, loom::gpu::kDeclFloat2, 0, loom::gpu::kUsageTexCoord, 1, 0},
    loom::gpu::kDeclEnd,
}};

// Keeps the device in the list, makes the declaration and loads both shader pairs from the files
// the module's formats name. A shader file that cannot be loaded leaves its slot null (the
// pair then draws nothing) and logs a warning naming it.
void LoadUIShaders(UIDrawList& list, loom::gpu::D3DDevice* device);
// Loads the UI texture bundle and finds each UI texture in it by name; a name the bundle lacks
// leaves its slot null (quads that select it draw the stage unbound). A bundle that cannot be
// loaded is fatal (the disc-error path).
void LoadUITextures(UITextureSet& set);

// UIEnums.BlendMode and UIEnums.Shader; nothing without a UIEnums table. Leaves the stack as
// it was; a group that exists is replaced.
void RegisterRenderStateEnums(lua_State* state);
// UIEnums.Textures: each UI texture name with its texture index; the same rules.
void RegisterTextureNames(lua_State* state);

}  // namespace game
