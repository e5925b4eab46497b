/*
 * Forwards the game's calls to the system services, adding the fixed arguments and turning some
 * results into plain error codes. Most wrappers pass the service's answer through unchanged; the
 * identifier, privilege and profile write calls do more. Nothing is kept between calls.
 */
#include "game/online/system_library.h"

#include "runtime/profile/xuser_profile.h"
#include "runtime/system/service_overrides.h"

namespace game {

namespace lsys = loom::system;

constexpr uint32_t kWin32FacilityStatus = 0x80070000u;
constexpr uint32_t kEveryXuidType = 7;

uint32_t XInputGetState(uint32_t userIndex, loom::input::XInputState* state) {
  return lsys::XamInputGetState(userIndex, 0, state);
}

uint32_t XShowSigninUI(uint32_t panes, uint32_t flags) {
  return lsys::XamShowSigninUI(panes, flags);
}

uint32_t XUserGetSigninState(uint32_t userIndex) { return lsys::XamUserGetSigninState(userIndex); }

uint32_t XUserGetName(uint32_t userIndex, char* buffer, uint32_t size) {
  return lsys::XamUserGetName(userIndex, buffer, size);
}

uint32_t XUserGetXUID(uint32_t userIndex, uint64_t* xuid) {
  // A status with the top bit clear is success and becomes 0. Of the failures, 0x80070525 has the
  // Win32 facility in its upper half and yields 0x0525, or 1317, while 0x80004005 does not and
  // yields 1627.
  const uint32_t status = lsys::XamUserGetXUID(userIndex, kEveryXuidType, xuid);
  if ((status & 0x80000000u) == 0) return 0;
  if ((status & 0xFFFF0000u) == kWin32FacilityStatus) return status & 0xFFFFu;
  return kErrorFunctionFailed;
}

uint32_t XUserCheckPrivilege(uint32_t userIndex, uint32_t privilege, uint32_t* result) {
  // On this path `*result` is not written, so callers must check the return value first.
  if (lsys::XamUserGetSigninState(userIndex) == 0) return kErrorNotLoggedOn;
  return lsys::XamUserCheckPrivilege(userIndex, privilege, result);
}

uint32_t XUserReadProfileSettings(uint32_t titleId, uint32_t userIndex, uint32_t xuidCount,
                                  const uint64_t* xuids, uint32_t settingCount,
                                  const uint32_t* settingIds, uint32_t* resultSize,
                                  uint8_t* results, lsys::XOverlapped* overlapped) {
  return loom::profile::XamUserReadProfileSettings(titleId, userIndex, xuidCount, xuids,
                                                   settingCount, settingIds, resultSize, results,
                                                   overlapped);
}

uint32_t XUserWriteProfileSettings(uint32_t userIndex, uint32_t settingCount,
                                   const loom::profile::ProfileSetting* settings,
                                   lsys::XOverlapped* overlapped) {
  uint64_t xuid = 0;
  // Neither the status nor the identifier is used: the write goes ahead whatever this answers. The
  // call itself must stay, as a host's replacement may rely on seeing it.
  lsys::XamUserGetXUID(userIndex, lsys::kXuidTypeOffline | lsys::kXuidTypeOnline, &xuid);
  return loom::profile::XamUserWriteProfileSettings(0, userIndex, settingCount, settings,
                                                    overlapped);
}

}  // namespace game
