/*
 * Turns a mask of earned achievements into one write for the session's user and blocks until it
 * finishes, packing the set bits as id records into a local array.
 */
#include "game/online/achievements.h"

#include <array>

#include "game/flow/session_settings.h"
#include "game/foundation/disc_error.h"
#include "game/online/online_calls.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

constexpr uint8_t kNoUser = 0xFF;
constexpr uint32_t kAchievementBits = 12;

// Bit 11 is achievement 13: the game has no achievement 12.
constexpr uint32_t AchievementOfBit(uint32_t bit) { return bit == 11 ? 13 : bit + 1; }

}  // namespace

void AwardAchievements(GameInstance& game, uint32_t mask) {
  (void)game;
  const uint8_t user = Session().options[0];
  if (user == kNoUser || mask == 0) return;
  loom::kernel::object_ref<loom::kernel::XEvent> event = loom::kernel::CreateEvent(false, false);
  if (!event) ReportDiscError("AwardAchievements: no event");
  XOverlapped block;
  block.event = event.get();
  std::array<online::XUserAchievement, kAchievementBits> records{};
  uint32_t count = 0;
  // Mask 0x805 has bits 0, 2 and 11 set, so ids 1, 3 and 13 fill the first three slots.
  for (uint32_t bit = 0; bit < kAchievementBits; ++bit) {
    if ((mask >> bit & 1u) != 0) records[count++] = {user, AchievementOfBit(bit)};
  }
  // The records and the block live in this stack frame, so a pending write has to finish before
  // the function returns.
  if (Online().XUserWriteAchievements(count, records.data(), &block) ==
      loom::system::kErrorIoPending) {
    uint32_t result = 0;
    loom::system::XGetOverlappedResult(&block, &result, true);
  }
  loom::kernel::CloseHandle(event);
}

}  // namespace game
