/*
 * Runs a UI draw list against a device that logs its calls, then checks the queued quads, the
 * calls made and the render state left behind. The fixture binds the list to its own device and
 * fixes a 1280 by 720 widescreen display. Tests add quads, call Draw and count log entries, and
 * BeginFrame empties the list between passes. The last test needs no device: it resolves texture
 * numbers against a texture set and the global song catalogue.
 */
#include <gtest/gtest.h>

#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "game/render/render_state.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/gpu/call_log.h"
#include "runtime/gpu/d3d_constants.h"
#include "runtime/gpu/device.h"

namespace game {
namespace {

using loom::gpu::CallId;
using loom::gpu::RS;

class DrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    list_.device = &device_;
    RenderStateRecord().display.width = 1280;
    RenderStateRecord().display.height = 720;
    list_.widescreen = 1;
  }
  // Bit 0 of the flags makes a scissor quad, and the blend mode starts at bit 5, so 1u << 5 asks
  // for blend 1.
  static UIQuad Quad(uint8_t flags = 0, int32_t texture = 0) {
    UIQuad q{};
    q.renderState.flags = flags;
    q.renderState.colours = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    q.texture0 = texture;
    return q;
  }
  size_t Calls(CallId id) { return device_.log().Of(id).size(); }
  uint32_t State(RS s) { return device_.state().renderStates[static_cast<size_t>(s)]; }

  loom::gpu::D3DDevice device_{loom::gpu::DeviceConfig{}};
  UIDrawList list_;
};

TEST_F(DrawListTest, KeepsFiveHundredTwelveQuadsAFrame) {
  // Adds 513 quads numbered 0 to 512. The last one is counted as dropped and overwrites nothing,
  // so slot 511 still holds texture 511.
  for (uint32_t i = 0; i < kUIDrawListQuads + 1; ++i) list_.Add(Quad(0, static_cast<int32_t>(i)));
  EXPECT_EQ(list_.count, kUIDrawListQuads);
  EXPECT_EQ(list_.dropped, 1u);
  EXPECT_EQ(list_.quads[kUIDrawListQuads - 1].texture0, 511);
  list_.BeginFrame();
  EXPECT_EQ(list_.count, 0u);
}

TEST_F(DrawListTest, LikeQuadsChangeNoState) {
  list_.Add(Quad());
  list_.Draw();
  // Clearing the log here leaves the second pass alone in the counts below.
  device_.log().Clear();
  list_.BeginFrame();
  list_.Add(Quad(1u << 5));
  list_.Add(Quad(1u << 5));
  list_.Draw();
  EXPECT_EQ(Calls(CallId::kBeginVertices), 2u);
  // Only the start values of the pass: constants 0 to 2 and the unbound-stage constant 3.
  EXPECT_EQ(Calls(CallId::kSetPixelShaderConstantF), 4u);
  EXPECT_EQ(Calls(CallId::kSetTexture), 2u) << "texture 0 on both stages at the start";
}

TEST_F(DrawListTest, BlendModesAndTextures) {
  list_.Add(Quad(1u << 5));      // additive
  list_.Add(Quad(3u << 5, -2));  // blend 3 keeps additive; a negative texture asks a group
  list_.Add(Quad(0u << 5, 25));  // alpha; texture 25 unbinds the stage
  list_.Draw();
  EXPECT_EQ(State(RS::kSrcBlend), loom::gpu::kBlendSrcAlpha);
  // The final state cannot tell how often it was written, so the log is searched. One write for
  // each of the three quads would give at least three.
  const auto blends = device_.log().Of(CallId::kSetRenderState);
  size_t srcBlends = 0;
  for (const auto& call : blends) {
    if (call.state == static_cast<uint8_t>(RS::kSrcBlend)) ++srcBlends;
  }
  EXPECT_EQ(srcBlends, 2u) << "blend 3 after 1 sets nothing";
  EXPECT_EQ(device_.state().textures[0], nullptr);
}

TEST_F(DrawListTest, ScissorQuadsAndTheEndOfThePass) {
  // Vertices 0 and 1 carry opposite corners of the rectangle. The expected values scale x by 2 and
  // y by 1.5: 64 becomes 128, 48 becomes 72, 320 becomes 640 and 240 becomes 360.
  UIQuad scissor = Quad(1);
  scissor.vertices[0].x = 64.0f;
  scissor.vertices[0].y = 48.0f;
  scissor.vertices[1].x = 320.0f;
  scissor.vertices[1].y = 240.0f;
  list_.Add(scissor);
  list_.Add(Quad());
  list_.Draw();
  ASSERT_EQ(Calls(CallId::kUpdateViewportScissor), 1u);
  // The rectangle in frame pixels, before the device clips it to its viewport.
  const auto rect = device_.log().Of(CallId::kUpdateViewportScissor)[0].args;
  EXPECT_EQ(rect[0], 128u);
  EXPECT_EQ(rect[1], 72u);
  EXPECT_EQ(rect[2], 640u);
  EXPECT_EQ(rect[3], 360u);
  EXPECT_EQ(State(RS::kScissorTestEnable), 0u) << "the pass ends with the scissor off";

  // The list is not refilled or reset before this second pass, which has to leave the scissor off
  // although its vertex request fails.
  device_.log().FailNext(CallId::kBeginVertices);
  list_.Draw();
  EXPECT_EQ(State(RS::kScissorTestEnable), 0u) << "also when the vertex space runs out";
}

}  // namespace
}  // namespace game

namespace game {
namespace {

TEST(UITextureNumbers, NegativeNumbersNameSongGroupPictures) {
  UITextureSet set;
  loom::gpu::D3DTexture white;
  set.textures[0] = &white;
  loom::gpu::D3DTexture picture;
  // A negative number is negated to give the group id, so -1 reaches group 1. Group 0 has no
  // negative number, since 0 is an ordinary texture. The catalogue outlives the test, so both
  // groups are removed at the end.
  for (const int32_t id : {0, 1}) {
    auto* group = new SongGroup;
    group->id = id;
    Catalogue().InsertGroup(group);
  }
  Catalogue().GetGroup(1)->picture = &picture;
  EXPECT_EQ(ResolveUITexture(set, 0), &white);
  EXPECT_EQ(ResolveUITexture(set, -1), &picture);
  EXPECT_EQ(ResolveUITexture(set, -2), nullptr) << "past the last group";
  EXPECT_EQ(ResolveUITexture(set, INT32_MIN), nullptr);
  EXPECT_EQ(ResolveUITexture(set, 19), nullptr);
  Catalogue().GetGroup(1)->picture = nullptr;  // not the device's to release
  Catalogue().RemoveGroup(0);
  Catalogue().RemoveGroup(1);
}

}  // namespace
}  // namespace game
