#include "game/flow/frame_sync.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/not_built_yet.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

constexpr std::string_view kRender = "render";

RenderState g_renderState;
Scene g_scene;
float g_effectFlash = 0.0f;

constexpr uint32_t kDisplayFormat = 0x18280106u;  // 8:8:8:8, tiled
constexpr uint32_t kTextureType2D = 3;
constexpr uint32_t kClearColourTargets = 15;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

RenderState& RenderStateRecord() { return g_renderState; }
Scene& SceneRecord() { return g_scene; }
float& EffectFlash() { return g_effectFlash; }

// What the game's main function and its loading frames rely on: the record's display size,
// widescreen flag and aspect, the device, the three front buffers and the display target.
void InitDisplay() {
  namespace gpu = loom::gpu;
  NotBuiltYet(kRender, "InitDisplay");
  gpu::XVideoMode mode;
  gpu::XGetVideoMode(&mode);
  RenderState& state = g_renderState;
  state.widescreen = mode.widescreen ? 1 : 0;
  uint32_t width = mode.displayWidth;
  uint32_t height = mode.displayHeight;
  if (width > 1280 || (width == 1280 && height > 1024)) {
    width = 1280;
    height = mode.widescreen ? 720 : 1024;
  }
  state.display = {width, height, kDisplayFormat, 0};
  state.aspect = static_cast<float>(width) / static_cast<float>(height);

  gpu::D3DPresentParameters parameters;
  parameters.backBufferWidth = width;
  parameters.backBufferHeight = height;
  parameters.presentationInterval = 1;
  parameters.disableAutoBackBuffer = true;
  parameters.disableAutoFrontBuffer = true;
  DisplayTargets& display = Display();
  gpu::Direct3D_CreateDevice(0, 1, nullptr, 1, &parameters, &display.device);
  for (gpu::D3DBaseTexture*& frontBuffer : display.frontBuffers) {
    frontBuffer = gpu::D3DDevice_CreateTexture(display.device, width, height, 1, 1, 0,
                                               kDisplayFormat, 0, kTextureType2D);
  }
  display.displayTarget =
      gpu::D3DDevice_CreateSurface(display.device, width, height, kDisplayFormat, 0, nullptr);
  display.frontBufferIndex = 0;
}

void InitRenderer() { NotBuiltYet(kRender, "InitRenderer"); }

// The frame's side of the fireworks hand-shake, then a cleared frame, so the frame loop keeps
// its pace and its partners until the scene is drawn.
void RenderFrame() {
  namespace kernel = loom::kernel;
  NotBuiltYet(kRender, "RenderFrame");
  FrameSyncEventTable& events = FrameSyncEvents();
  kernel::WaitForSingleObject(events[kOutputReadyEvent].get(), kernel::kInfinite);
  kernel::SetEvent(events[kRenderDoneEvent].get());
  DisplayTargets& display = Display();
  loom::gpu::D3DDevice_Clear(display.device, 0, nullptr, kClearColourTargets, kOpaqueBlack, 1.0f, 0,
                             0);
  PresentDisplayFrame(display);
}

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

FadeList::FadeList(uint32_t) { NotBuiltYet(kRender, "FadeList::FadeList"); }
void FadeList::Reset(float) { NotBuiltYet(kRender, "FadeList::Reset"); }
void FadeList::Update(float) { NotBuiltYet(kRender, "FadeList::Update"); }

}  // namespace game
