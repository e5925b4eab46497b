// The renderer on the GL back end: synthetic module data, the device as the game's, and the
// shader set made on it; cases skip when no GL 4.5 context exists.
#pragma once

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/shader_slots.h"
#include "game/shaders/shader_set.h"
#include "tests/runtime/gpu/gl_fixture.h"

namespace game::testing {

class RenderGlTest : public loom::gpu::testing::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (d_ == nullptr) return;
    md::LoadSynthetic();
    Display().device = d_;
    CreateShaderSet();
  }
  void TearDown() override {
    ShaderSlots() = {};
    Display() = DisplayTargets{};
    GlDeviceTest::TearDown();
  }
};

}  // namespace game::testing
