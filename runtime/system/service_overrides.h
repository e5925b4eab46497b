// runtime/system/service_overrides.h: the host's way into eight of the console services the
// game imports. On the console each import is an entry of the function table, so a port can put
// its own function in front of the system's; here the import entries are the Xam* calls below,
// which the game's system-library wrappers call. Each entry first calls the override the host
// installed for it, if any, with the console's arguments and `runtime`, which gives the
// runtime's own answer to the same call; without an override the runtime answers.
//
// The host installs the overrides once, before the game runs (the port's second local player).
// Calls come from any game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/system/overlapped.h"

namespace loom::input {
struct XInputState;
}
namespace loom::profile {
struct ProfileSetting;
}

namespace loom::system {

// The runtime's answer to the call being overridden, with its unchanged arguments.
using RuntimeAnswer = std::function<uint32_t()>;

struct ProfileReadCall {
  uint32_t title_id = 0;
  uint32_t user_index = 0;
  uint32_t xuid_count = 0;
  const uint64_t* xuids = nullptr;
  uint32_t setting_count = 0;
  const uint32_t* setting_ids = nullptr;
  uint32_t* result_size = nullptr;
  uint8_t* results = nullptr;
  XOverlapped* overlapped = nullptr;
};

struct ProfileWriteCall {
  uint32_t title_id = 0;
  uint32_t user_index = 0;
  uint32_t setting_count = 0;
  const profile::ProfileSetting* settings = nullptr;
  XOverlapped* overlapped = nullptr;
};

struct ServiceOverrides {
  std::function<uint32_t(uint32_t user, uint32_t flags, input::XInputState* state,
                         const RuntimeAnswer& runtime)>
      input_get_state;
  std::function<uint32_t(uint32_t panes, uint32_t flags, const RuntimeAnswer& runtime)>
      show_signin_ui;
  std::function<uint32_t(uint32_t user, char* buffer, uint32_t size, const RuntimeAnswer& runtime)>
      user_get_name;
  std::function<uint32_t(uint32_t user, const RuntimeAnswer& runtime)> user_get_signin_state;
  std::function<uint32_t(uint32_t user, uint32_t privilege, uint32_t* result,
                         const RuntimeAnswer& runtime)>
      user_check_privilege;
  std::function<uint32_t(uint32_t user, uint32_t type_mask, uint64_t* xuid,
                         const RuntimeAnswer& runtime)>
      user_get_xuid;
  std::function<uint32_t(const ProfileReadCall& call, const RuntimeAnswer& runtime)>
      read_profile_settings;
  std::function<uint32_t(const ProfileWriteCall& call, const RuntimeAnswer& runtime)>
      write_profile_settings;
};

// Replaces every override at once (an empty record removes them).
void InstallServiceOverrides(ServiceOverrides overrides);
// What is installed now; the record stays valid for the caller while it holds it.
std::shared_ptr<const ServiceOverrides> InstalledServiceOverrides();

// Identifier types (the type mask of XamUserGetXUID).
inline constexpr uint32_t kXuidTypeOffline = 1;
inline constexpr uint32_t kXuidTypeOnline = 2;
// The identifier call's failures are status codes; the game's wrapper turns them into Win32
// errors.
inline constexpr uint32_t kStatusInvalidArgument = 0x80070057u;
inline constexpr uint32_t kStatusNoSuchUser = 0x80070525u;

// The import entries. The runtime's answers: the input system's pad state (flags are not looked
// at), the kernel's users (one XUID whatever the type mask; kStatusNoSuchUser for a user who is
// not signed in), the kernel's sign-in panel. The profile-settings entries are the profile
// layer's (runtime/profile/xuser_profile.h).
uint32_t XamInputGetState(uint32_t user, uint32_t flags, input::XInputState* state);
uint32_t XamShowSigninUI(uint32_t panes, uint32_t flags);
uint32_t XamUserGetName(uint32_t user, char* buffer, uint32_t size);
uint32_t XamUserGetSigninState(uint32_t user);
uint32_t XamUserCheckPrivilege(uint32_t user, uint32_t privilege, uint32_t* result);
uint32_t XamUserGetXUID(uint32_t user, uint32_t type_mask, uint64_t* xuid);

}  // namespace loom::system
