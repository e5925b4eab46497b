// game/flow/startup_resources.h: the parts of the game object filled at start-up: the frame
// timer, the default cameras and the user records (on the main thread, by the constructor), and
// the start-up textures, quad, shaders and sounds (on the job thread, by the subsystem
// creation). A file or device object that cannot be had is a damaged disc.
#pragma once

#include <array>
#include <cstdint>

#include "game/online/online_services.h"
#include "runtime/gpu/vertex_elements.h"

namespace game {

class Camera;
class GameInstance;
struct FrameTimer;

// One vertex of the start-up quad (declaration A).
struct StartupQuadVertex {
  float x, y, z;
  uint32_t colour;  // ARGB
  float u, v;
};
static_assert(sizeof(StartupQuadVertex) == 24);
inline constexpr uint32_t kStartupQuadBytes = 4 * sizeof(StartupQuadVertex);

// Position, colour, texture coordinate; and position, colour, point size (B and C).
inline constexpr std::array<loom::gpu::D3DVertexElement, 4> kStartupDeclarationA = {{
    {0, 0, loom::gpu::kDeclFloat3, 0, loom::gpu::kUsagePosition, 0, 0},
    {0, 12, loom::gpu::kDeclColour, 0, loom::gpu::kUsageColour, 0, 0},
    {0, 16, loom::gpu::kDeclFloat2, 0, loom::gpu::kUsageTexCoord, 0, 0},
    loom::gpu::kDeclEnd,
}};
inline constexpr std::array<loom::gpu::D3DVertexElement, 4> kStartupDeclarationPoints = {{
    {0, 0, loom::gpu::kDeclFloat3, 0, loom::gpu::kUsagePosition, 0, 0},
    {0, 12, loom::gpu::kDeclColour, 0, loom::gpu::kUsageColour, 0, 0},
    {0, 16, loom::gpu::kDeclFloat1, 0, loom::gpu::kUsagePointSize, 0, 0},
    loom::gpu::kDeclEnd,
}};

void InitFrameTimer(FrameTimer* timer);
// Identity matrices, forward +z, up +y, the default field of view, aspect and shake speed, no
// shake.
void InitDefaultCamera(Camera* camera);
// Clears the fields of the four user records that a fresh listener reads; the rest stays.
void InitRecord16Bit(UserRecordArray& records);

void LoadStartupTexture(GameInstance& game);
void CreateStartupVertexBuffer(GameInstance& game);
void LoadStartupShaders(GameInstance& game);
void InitAudio(GameInstance& game);

// Keeps the last presented frame on screen while the console changes title.
void PersistDisplay();

}  // namespace game
