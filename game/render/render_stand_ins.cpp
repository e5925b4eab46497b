#include "game/foundation/not_built_yet.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"

namespace game {
namespace {

constexpr std::string_view kRender = "render";

float g_effectFlash = 0.0f;

}  // namespace

float& EffectFlash() { return g_effectFlash; }
float& ReflectionHeight() {
  static float height = md::Data().reflectionHeight;
  return height;
}


// The scene and the layers over it draw nothing yet: the frame's targets stay cleared.
void RenderScene(int32_t) { NotBuiltYet(kRender, "RenderScene"); }
void DrawBackdropLayers(GameInstance&, int32_t) { NotBuiltYet(kRender, "DrawBackdropLayers"); }

void RenderShadowMap() { NotBuiltYet(kRender, "RenderShadowMap"); }
void RenderLightsMap() { NotBuiltYet(kRender, "RenderLightsMap"); }
void Scene::Update() { NotBuiltYet(kRender, "Scene::Update"); }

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
