#include "game/port/music_hooks.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/fireworks/spectrum_analysis.h"
#include "game/flow/game_instance.h"
#include "game/module_data.h"
#include "game/port/port_services.h"
#include "runtime/kernel/xam_system.h"

namespace game {
namespace {

// What the installed stand-ins saw; reset by each case.
struct Seen {
  uint32_t capture = 0;
  uint32_t enable = 0;
  int polls = 0;
  int fills = 0;
  uint32_t requested = 0;
  uint32_t answer = 0;  // the capture the hooks report
  bool on_screen = false;
};
Seen g_seen;

MusicPlayerHooks Recording() {
  MusicPlayerHooks hooks;
  hooks.overrideBackgroundMusic = [](uint32_t capture, uint32_t, uint32_t enable) {
    g_seen.capture = capture;
    g_seen.enable = enable;
    // True tells the caller that the player took the request, so the system callback stays unset.
    return true;
  };
  hooks.pollPickerHotkey = [] { ++g_seen.polls; };
  hooks.captureAddress = [] { return g_seen.answer; };
  hooks.onVisualiserScreen = [] { return g_seen.on_screen; };
  hooks.fillSamples = [](float* blocks, uint32_t count) {
    ++g_seen.fills;
    g_seen.requested = count;
    // One block of a loud left channel.
    for (uint32_t i = 0; i < static_cast<uint32_t>(kSpectrumBlockFloats); i += 2) blocks[i] = 0.5f;
    // Reports one block although more were asked for.
    return 1u;
  };
  return hooks;
}

class MusicHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    for (auto& bins : Game().spectrumBins) bins = std::make_unique<SpectrumBins>();
    g_seen = {};
    // Clears a callback that an earlier test may have left in the system.
    loom::kernel::XMPOverrideBackgroundMusic(nullptr, 0, 0, 0);
  }
  void TearDown() override {
    SetMusicPlayerHooks({});
    for (auto& bins : Game().spectrumBins) bins.reset();
  }
};

TEST_F(MusicHooksTest, TheRequestGoesToTheSystemUntilThePortAnswersIt) {
  RequestBackgroundMusic();
  EXPECT_EQ(loom::kernel::GetBackgroundMusicCallback(), &AnalyseMusicSamples);

  // The first request set the callback; without this reset the null check below could not tell who
  // answered the second.
  loom::kernel::XMPOverrideBackgroundMusic(nullptr, 0, 0, 0);
  SetMusicPlayerHooks(Recording());
  RequestBackgroundMusic();
  EXPECT_EQ(loom::kernel::GetBackgroundMusicCallback(), nullptr);
  EXPECT_EQ(g_seen.capture, kSpectrumRoutineAddress);
  EXPECT_EQ(g_seen.enable, 1u);
}

TEST_F(MusicHooksTest, SamplesReachTheSpectrumOnlyFromItsOwnCaptureOnTheVisualiserScreen) {
  SetMusicPlayerHooks(Recording());
  struct Case {
    uint32_t capture;
    bool on_screen;
    bool fed;
  };
  // The first three cases each fail one condition, capture or screen; only the last meets both.
  for (const Case& c :
       {Case{0, true, false}, Case{0x82000000u, true, false},
        Case{kSpectrumRoutineAddress, false, false}, Case{kSpectrumRoutineAddress, true, true}}) {
    g_seen.answer = c.capture;
    g_seen.on_screen = c.on_screen;
    g_seen.fills = 0;
    Game().spectrumLevels[0] = 0.0f;
    Game().spectrumLevels[1] = 0.0f;
    MusicFrameHook();
    EXPECT_EQ(g_seen.fills, c.fed ? 1 : 0) << std::hex << c.capture << " " << c.on_screen;
    // Only the left channel is loud, so the sum shows a feed whichever level it raises.
    const float level = Game().spectrumLevels[0].load() + Game().spectrumLevels[1].load();
    EXPECT_EQ(level > 0.0f, c.fed) << std::hex << c.capture << " " << c.on_screen;
  }
  // Unlike fills, polls is not reset in the loop, so it counts all four cases, fed or not.
  EXPECT_EQ(g_seen.polls, 4) << "the hotkey is polled every frame";
  EXPECT_EQ(g_seen.requested, 16u);
}

}  // namespace
}  // namespace game
