// game/online/system_library.h: the console system library's wrappers through which the game
// calls the system services a host may put its own functions in front of (pads, users, the
// sign-in panel, profile settings; runtime/system/service_overrides.h). They fix arguments as
// the console's library does, and the port's second player relies on exactly these:
//   - the pad state is asked with flags 0;
//   - the identifier is asked for every type (mask 7); a failure status of the Win32 facility
//     becomes its low 16 bits (1317 for no such user), any other failure 1627;
//   - a privilege of a user who is not signed in answers 1245 without asking;
//   - a profile write first asks for the user's identifier (mask 3), then writes for title 0,
//     the running title.
#pragma once

#include <cstdint>

#include "runtime/input/xinput_records.h"
#include "runtime/profile/profile_settings.h"
#include "runtime/system/overlapped.h"

namespace game {

inline constexpr uint32_t kErrorNotLoggedOn = 1245;
inline constexpr uint32_t kErrorFunctionFailed = 1627;

uint32_t XInputGetState(uint32_t userIndex, loom::input::XInputState* state);
uint32_t XShowSigninUI(uint32_t panes, uint32_t flags);
uint32_t XUserGetSigninState(uint32_t userIndex);
uint32_t XUserGetName(uint32_t userIndex, char* buffer, uint32_t size);
uint32_t XUserGetXUID(uint32_t userIndex, uint64_t* xuid);
uint32_t XUserCheckPrivilege(uint32_t userIndex, uint32_t privilege, uint32_t* result);
uint32_t XUserReadProfileSettings(uint32_t titleId, uint32_t userIndex, uint32_t xuidCount,
                                  const uint64_t* xuids, uint32_t settingCount,
                                  const uint32_t* settingIds, uint32_t* resultSize,
                                  uint8_t* results, loom::system::XOverlapped* overlapped);
uint32_t XUserWriteProfileSettings(uint32_t userIndex, uint32_t settingCount,
                                   const loom::profile::ProfileSetting* settings,
                                   loom::system::XOverlapped* overlapped);

}  // namespace game
