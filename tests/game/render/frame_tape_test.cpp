// A frame of the renderer as a call tape: replayed on a fresh device it makes the same calls
// and leaves the device in the same state.
#include <gtest/gtest.h>

#include "runtime/gpu/call_tape.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

class FrameTapeTest : public testing::RenderTest {};

TEST_F(FrameTapeTest, AFramesTapeReplaysAsTheSameCallsOnAFreshDevice) {
  InitDisplay();
  PublishParticleOutput();
  RenderFrame();
  gpu::CallTape tape;
  device().StartTape(tape);
  RenderFrame();
  device().StopTape();
  ASSERT_GT(tape.size(), 100u);

  auto fresh = gpu::CreateDevice(gpu::DeviceConfig{});
  gpu::TapePlayer player(*fresh, tape);
  fresh->log().Clear();
  player.Play();
  const auto captured = tape.Calls();
  const auto replayed = fresh->log().Snapshot();
  ASSERT_EQ(replayed.size(), captured.size());
  const auto map = [&player](uint64_t a) { return player.Map(a); };
  for (size_t i = 0; i < captured.size(); ++i) {
    ASSERT_EQ(gpu::ComparableCall(replayed[i]).ToString(),
              gpu::ComparableCall(captured[i], map).ToString())
        << "call " << i;
  }
  const gpu::DeviceState& a = device().state();
  const gpu::DeviceState& b = fresh->state();
  EXPECT_EQ(a.renderStates, b.renderStates);
  EXPECT_EQ(a.samplers, b.samplers);
  EXPECT_EQ(a.vertexConstants, b.vertexConstants);
  EXPECT_EQ(a.pixelConstants, b.pixelConstants);
  EXPECT_EQ(a.blendWord, b.blendWord);
  EXPECT_EQ(player.Map(reinterpret_cast<uintptr_t>(a.renderTargets[0])),
            reinterpret_cast<uintptr_t>(b.renderTargets[0]));
}

}  // namespace
}  // namespace game
