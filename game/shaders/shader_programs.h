// game/shaders/shader_programs.h: the host GLSL programs of the shader set, by id. The slots'
// containers name them; AddShaderSetPrograms puts them into the device's program library.
// Conventions shared by the programs: powers are taken as 2^(e log2 x) with x = 0 giving 0
// for e > 0 and 1 for e = 0; the history ramp is read at (x, 0.5) of its one-row texture; a
// stencil view reads as its value / 255; the depth texture holds the resolved depth in red.
#pragma once

#include <cstdint>

namespace loom::gpu {
class HostProgramLibrary;
}

namespace game::shaders {

enum VertexProgram : uint32_t {
  kVertexScene = 0x53480100u,  // slots 0, 9 and 16
  kVertexSceneShadowed,
  kVertexWater,
  kVertexScreenQuad,  // the ten full-screen slots
  kVertexSpecular,
  kVertexNoise,
  kVertexStars,
  kVertexPositionOnly,
  kVertexLitSprites,
  kVertexShadowCaster,
  kVertexLightSprites,
  kVertexParticleSparkle,
  kVertexParticle,
  kVertexOverlay2D,
  kVertexUISprite,
  kVertexSolid,
};

enum PixelProgram : uint32_t {
  kPixelScene = 0x53480200u,
  kPixelSceneShadowed,
  kPixelWater,
  kPixelCopy,
  kPixelDownsample,
  kPixelGlow,
  kPixelSpecular,
  kPixelNoise,
  kPixelSky,
  kPixelStars,
  kPixelBlur,
  kPixelComposite,
  kPixelCompositeSimple,
  kPixelOutline,
  kPixelSceneLights,
  kPixelImage,
  kPixelTexturedSprite,  // slots 18 and 26
  kPixelLightSprites,
  kPixelParticle,  // slots 21 and 22
  kPixelOverlay2D,
  kPixelDistort,
  kPixelHeightToNormal,
  kPixelSolid,
};

constexpr uint32_t kVertexProgramCount = 16;
constexpr uint32_t kPixelProgramCount = 23;

void AddShaderSetPrograms(loom::gpu::HostProgramLibrary& library);

// The sources by role, for the library and for tests that compile one program alone.
void AddScenePrograms(loom::gpu::HostProgramLibrary& library);
void AddPostProcessPrograms(loom::gpu::HostProgramLibrary& library);
void AddSpritePrograms(loom::gpu::HostProgramLibrary& library);

}  // namespace game::shaders
