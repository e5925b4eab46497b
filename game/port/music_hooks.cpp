#include "game/port/music_hooks.h"

#include <array>
#include <lua.hpp>

#include "game/fireworks/spectrum_analysis.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/port/port_services.h"
#include "game/script/script_system.h"
#include "runtime/kernel/xam_system.h"

namespace game {
namespace {

// A frame asks for at most this many blocks: the game's 60 Hz frame hears 16 x 256 frames,
// more than 48 kHz delivers in a frame, so a slow frame catches up without flooding the bands.
constexpr uint32_t kBlocksPerFrame = 16;

// GameGlobals.music_refused, when the scripts have their global table.
void PublishRefusedMusic() {
  lua_State* state = Scripts().L();
  if (state == nullptr) return;
  lua_getglobal(state, md::Data().kGameGlobalsTable.c_str());
  if (lua_istable(state, -1)) {
    SetTableInt(state, kRefusedMusicField, static_cast<int32_t>(RefusedMusicCount()));
  }
  lua_pop(state, 1);
}

}  // namespace

void RequestBackgroundMusic() {
  if (OverrideBackgroundMusic(kSpectrumRoutineAddress, 0, 1)) return;
  loom::kernel::XMPOverrideBackgroundMusic(&AnalyseMusicSamples, 0, 1, 0);
}

void MusicFrameHook() {
  PollMusicPickerHotkey();
  if (IsVisualiserActive()) PublishRefusedMusic();
  if (GetMusicCaptureAddress() != kSpectrumRoutineAddress || !IsOnVisualiserScreen()) return;
  // 32 KiB: kept off the main thread's stack frame of every screen update.
  static std::array<float, kBlocksPerFrame * kSpectrumBlockFloats> blocks;
  const uint32_t filled = FillVisualiserSamples(blocks.data(), kBlocksPerFrame);
  for (uint32_t k = 0; k < filled && k < kBlocksPerFrame; ++k) {
    AnalyseMusicSamples(blocks.data() + size_t{k} * kSpectrumBlockFloats);
  }
}

}  // namespace game
