// runtime/profile/xuser_profile.h: the console's profile-settings calls as the game makes them,
// served by the running title's ProfileStore (KernelState::services()).
//
// Answers: kErrorInsufficientBuffer at once (the size word then holds the size needed) when no
// result buffer is given or it is too small; otherwise, with a completion block, kErrorIoPending
// and the block completes later on the runtime's service worker with the answer, without one the
// answer itself. kErrorNoSuchUser for users 2 and 3 (the game has two players),
// kErrorInvalidParameter for bad arguments, the store's answers otherwise.
#pragma once

#include <cstdint>

#include "runtime/profile/profile_settings.h"
#include "runtime/system/overlapped.h"

namespace loom::profile {

// title_id 0 is the running title. The buffer's records are laid out as profile_settings.h says.
uint32_t XUserReadProfileSettings(uint32_t title_id, uint32_t user_index, uint32_t xuid_count,
                                  const uint64_t* xuids, uint32_t setting_count,
                                  const uint32_t* setting_ids, uint32_t* result_size,
                                  uint8_t* results, system::XOverlapped* overlapped);

uint32_t XUserWriteProfileSettings(uint32_t user_index, uint32_t setting_count,
                                   const ProfileSetting* settings, system::XOverlapped* overlapped);

// The import entries the game's wrappers call: the host's override (system/service_overrides.h)
// first, else the two calls above. A write for another title than the running one is refused
// with kErrorInvalidParameter.
uint32_t XamUserReadProfileSettings(uint32_t title_id, uint32_t user_index, uint32_t xuid_count,
                                    const uint64_t* xuids, uint32_t setting_count,
                                    const uint32_t* setting_ids, uint32_t* result_size,
                                    uint8_t* results, system::XOverlapped* overlapped);
uint32_t XamUserWriteProfileSettings(uint32_t title_id, uint32_t user_index, uint32_t setting_count,
                                     const ProfileSetting* settings,
                                     system::XOverlapped* overlapped);

}  // namespace loom::profile
