#include "game/port/music_hooks.h"

#include <array>
#include <atomic>

#include "game/fireworks/spectrum_analysis.h"
#include "runtime/kernel/xam_system.h"

namespace game {
namespace {

// A frame asks for at most this many blocks: the game's 60 Hz frame hears 16 x 256 frames,
// more than 48 kHz delivers in a frame, so a slow frame catches up without flooding the bands.
constexpr uint32_t kBlocksPerFrame = 16;

std::atomic<bool (*)(uint32_t, uint32_t, uint32_t)> g_override{nullptr};
std::atomic<void (*)(const std::string&)> g_noteScreen{nullptr};
std::atomic<void (*)()> g_pollHotkey{nullptr};
std::atomic<uint32_t (*)()> g_captureAddress{nullptr};
std::atomic<bool (*)()> g_onVisualiserScreen{nullptr};
std::atomic<uint32_t (*)(float*, uint32_t)> g_fillSamples{nullptr};

}  // namespace

void SetMusicHooks(const MusicHooks& hooks) {
  g_override.store(hooks.overrideBackgroundMusic, std::memory_order_release);
  g_noteScreen.store(hooks.noteScreen, std::memory_order_release);
  g_pollHotkey.store(hooks.pollPickerHotkey, std::memory_order_release);
  g_captureAddress.store(hooks.captureAddress, std::memory_order_release);
  g_onVisualiserScreen.store(hooks.onVisualiserScreen, std::memory_order_release);
  g_fillSamples.store(hooks.fillSamples, std::memory_order_release);
}

void RequestBackgroundMusic() {
  if (auto* answer = g_override.load(std::memory_order_acquire);
      answer != nullptr && answer(kSpectrumRoutineAddress, 0, 1)) {
    return;
  }
  loom::kernel::XMPOverrideBackgroundMusic(&AnalyseMusicSamples, 0, 1, 0);
}

void NoteScreenHook(const std::string& name) {
  if (auto* note = g_noteScreen.load(std::memory_order_acquire)) note(name);
}

void MusicFrameHook() {
  if (auto* poll = g_pollHotkey.load(std::memory_order_acquire)) poll();
  auto* capture = g_captureAddress.load(std::memory_order_acquire);
  auto* onScreen = g_onVisualiserScreen.load(std::memory_order_acquire);
  auto* fill = g_fillSamples.load(std::memory_order_acquire);
  if (capture == nullptr || onScreen == nullptr || fill == nullptr) return;
  if (capture() != kSpectrumRoutineAddress || !onScreen()) return;
  // 32 KiB: kept off the main thread's stack frame of every screen update.
  static std::array<float, kBlocksPerFrame * kSpectrumBlockFloats> blocks;
  const uint32_t filled = fill(blocks.data(), kBlocksPerFrame);
  for (uint32_t k = 0; k < filled && k < kBlocksPerFrame; ++k) {
    AnalyseMusicSamples(blocks.data() + size_t{k} * kSpectrumBlockFloats);
  }
}

}  // namespace game
