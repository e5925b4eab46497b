/*
 * Looks the name up in the notification listener's records and returns a view of the text there,
 * not a copy, so it must not outlive that record.
 */
#include "game/online/user_names.h"

#include "game/online/notification_listener.h"
#include "game/ui/wide_text.h"

namespace game {

std::u16string_view SignedInUserName(uint32_t user) {
  if (user >= static_cast<uint32_t>(kUserCount)) return {};
  const UserRecord& record = Notifications().record(static_cast<int>(user));
  if (record.signInState != kSignedInLocally && record.signInState != kSignedInToLive) return {};
  return std::u16string_view(record.name.data(), WideLength(record.name.data()));
}

}  // namespace game
