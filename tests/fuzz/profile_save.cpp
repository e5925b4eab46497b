// A save block comes from the player's profile, which anything may have written: only a block of
// exactly 564 bytes is decoded; it is then made safe, and its bytes survive a decode and encode.
#include "game/online/profile_save.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size != game::kProfileSaveSize) return 0;
  const std::span<const uint8_t, game::kProfileSaveSize> bytes(data, game::kProfileSaveSize);
  game::ProfileSave save = game::DecodeProfileSave(bytes);
  const game::ProfileSaveBytes again = game::EncodeProfileSave(save);
  if (std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  game::MakeProfileSaveSafe(save);
  for (const float volume : {save.soundVolume, save.musicVolume}) {
    if (!(volume >= 0.0f && volume <= 1.0f)) __builtin_trap();
  }
  for (const uint8_t grade : save.bestGrade) {
    if (grade > 8 && grade != 0xFF) __builtin_trap();
  }
  if (save.promptLabelMode > 2) __builtin_trap();
  return 0;
}
