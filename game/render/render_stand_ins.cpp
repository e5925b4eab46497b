#include "game/foundation/not_built_yet.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"
#include "game/shaders/shader_set.h"

namespace game {
namespace {

constexpr std::string_view kRender = "render";

Scene g_scene;
float g_effectFlash = 0.0f;

}  // namespace

Scene& SceneRecord() { return g_scene; }
float& EffectFlash() { return g_effectFlash; }
float& ReflectionHeight() {
  static float height = md::Data().reflectionHeight;
  return height;
}

// The shader set is made; the rest of the start-up is not built yet.
void InitRenderer() {
  CreateShaderSet();
  NotBuiltYet(kRender, "InitRenderer");
}

// The scene and the layers over it draw nothing yet: the frame's targets stay cleared.
void RenderScene(int32_t) { NotBuiltYet(kRender, "RenderScene"); }
void DrawBackdropLayers(GameInstance&, int32_t) { NotBuiltYet(kRender, "DrawBackdropLayers"); }
void RenderNoisePass(NoiseImage&) { NotBuiltYet(kRender, "RenderNoisePass"); }

void RenderShadowMap() { NotBuiltYet(kRender, "RenderShadowMap"); }
void RenderLightsMap() { NotBuiltYet(kRender, "RenderLightsMap"); }
void Scene::Update() { NotBuiltYet(kRender, "Scene::Update"); }

int32_t GetCachedVertexDeclaration(loom::gpu::D3DDevice*, const loom::gpu::D3DVertexElement*,
                                   loom::gpu::D3DVertexDeclaration**) {
  NotBuiltYet(kRender, "GetCachedVertexDeclaration");
  return 0;
}

int32_t LoadVertexShaderFile(std::string_view, loom::gpu::D3DVertexShader**) {
  NotBuiltYet(kRender, "LoadVertexShaderFile");
  return 0;
}

int32_t LoadPixelShaderFile(std::string_view, loom::gpu::D3DPixelShader**) {
  NotBuiltYet(kRender, "LoadPixelShaderFile");
  return 0;
}

void InitRenderEffects(const char*, uint32_t) { NotBuiltYet(kRender, "InitRenderEffects"); }

TripleBufferedMesh* TripleBufferedMesh::Create(uint32_t) {
  NotBuiltYet(kRender, "TripleBufferedMesh::Create");
  return this;
}
void TripleBufferedMesh::Reset(float) { NotBuiltYet(kRender, "TripleBufferedMesh::Reset"); }
void TripleBufferedMesh::Step(float) { NotBuiltYet(kRender, "TripleBufferedMesh::Step"); }
void TripleBufferedMesh::Fill() { NotBuiltYet(kRender, "TripleBufferedMesh::Fill"); }

void ParticleDrawer::AdvanceTime(float) { NotBuiltYet(kRender, "ParticleDrawer::AdvanceTime"); }

ParticleDrawer* LoadTextureOrFail(ParticleDrawer* drawer) {
  NotBuiltYet(kRender, "LoadTextureOrFail");
  return drawer;
}

}  // namespace game
