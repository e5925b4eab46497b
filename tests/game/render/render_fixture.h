// The renderer's tests: synthetic module data, the display set up on a recording device for
// the video mode the case chooses, and names for the targets so a call log reads as passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game/flow/frame_sync.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/noise_image.h"
#include "game/render/render_init.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"
#include "game/render/scene.h"
#include "game/render/scene_maps.h"
#include "game/render/scene_render.h"
#include "game/render/shader_slots.h"
#include "game/shaders/shader_set.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"
#include "runtime/kernel/system_api.h"

namespace game::testing {

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    // The path models' clock carries on across frames; each case starts it again.
    PathModelClock() = PathClock{};
    SetSessionSettingsFromImage(Session());
    SetSessionStartValues(Session());
    SetFrameSettingsFromImage(FrameConfig());
    loom::gpu::SetVideoMode(loom::gpu::XVideoMode{});
  }
  void TearDown() override {
    DisplayTargets& d = Display();
    delete d.sceneStencilView;
    delete d.reflectionStencilView;
    delete d.device;
    d = DisplayTargets{};
    RenderStateRecord() = RenderState{};
    NoiseImageRecord() = NoiseImage{};  // its resources were the device's
    CompositeNoiseTexture() = nullptr;
    ShaderSlots() = {};
    for (auto& event : FrameSyncEvents()) event.reset();
    Game().fadeList.reset();
    loom::gpu::SetVideoMode(loom::gpu::XVideoMode{});
  }

  loom::gpu::D3DDevice& device() { return *Display().device; }

  // The frame's partner: the coordinator's output is always published.
  static void PublishParticleOutput() {
    for (auto& event : FrameSyncEvents()) event = loom::kernel::CreateEvent(true, false);
    loom::kernel::SetEvent(FrameSyncEvents()[kOutputReadyEvent].get());
  }

  // Target and texture names by address, for readable traces.
  std::map<uint64_t, std::string> Names() const {
    const DisplayTargets& d = Display();
    std::map<uint64_t, std::string> names{{0, "none"}};
    auto add = [&names](const void* p, const char* name) {
      names[reinterpret_cast<uint64_t>(p)] = name;
    };
    for (int i = 0; i < 3; ++i)
      add(d.frontBuffers[i], i == 0 ? "front0" : i == 1 ? "front1" : "front2");
    add(d.compositeTexture, "compositeTexture");
    add(d.sceneTexture, "sceneTexture");
    add(d.downsampleTexture, "downsampleTexture");
    add(d.reflectionTexture, "reflectionTexture");
    add(d.sceneDepthTexture, "sceneDepthTexture");
    add(d.reflectionDepthTexture, "reflectionDepthTexture");
    add(d.blurTexture, "blurTexture");
    add(d.smokeTexture, "smokeTexture");
    add(d.rippleTexture, "rippleTexture");
    add(d.sceneTarget, "sceneTarget");
    add(d.sceneDepthSurface, "sceneDepthSurface");
    add(d.displayTarget, "displayTarget");
    add(d.downsampleTarget, "downsampleTarget");
    add(d.reflectionTarget, "reflectionTarget");
    add(d.reflectionDepthSurface, "reflectionDepthSurface");
    add(d.blurTarget, "blurTarget");
    add(d.smokeTarget, "smokeTarget");
    add(d.rippleTarget, "rippleTarget");
    return names;
  }
};

// The scene passes on a recording device: the display, the shader set, the module's lighting,
// one camera record (index 0) with the water on; a fake default texture at address 0xD0. The
// case fills the draw records and the camera's matrices.
class ScenePassFixture : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    InitDisplay();
    CreateShaderSet();
    SetSceneLightingFromImage(SceneLightingRecord());
    GameInstance& g = Game();
    g.currentViewIndex = 0;
    g.viewRecords[0].fov = 0.8f;
    g.viewRecords[0].aspect = 16.0f / 9.0f;
    g.viewRecords[0].world = Matrix::Identity();
    Tuning().waterEnabled = 1;
    RenderResources().defaultTexture = Fake<loom::gpu::D3DTexture>(0xD0);
    SceneTextureTable() = SceneTextureSet{};
  }
  void TearDown() override {
    SceneRecord().batchInfos.clear();
    SceneTextureTable() = SceneTextureSet{};
    RenderResources() = RendererResources{};
    FrameConfig().debugWireframe = 0;
    RenderTest::TearDown();
  }
  // An address standing for a resource the recording device never reads.
  template <typename T>
  static T* Fake(uintptr_t address) {
    return reinterpret_cast<T*>(address);
  }
};

}  // namespace game::testing
