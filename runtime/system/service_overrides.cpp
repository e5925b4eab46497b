/*
 * Routes console service calls through replaceable host functions. Each entry wraps the runtime's
 * own call in a closure, takes a snapshot of the installed record, and runs either the override,
 * which may use the closure or ignore it, or the closure directly. The record is never changed in
 * place: installing swaps the shared pointer, so calls already running finish with the record they
 * took.
 */
#include "runtime/system/service_overrides.h"

#include <memory>
#include <mutex>
#include <utility>

#include "runtime/input/xinput_api.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/kernel/xam_ui.h"

namespace loom::system {
namespace {

std::mutex g_overridesLock;
// Starts as an empty record, not null, so the entries can dereference the snapshot without a
// check.
std::shared_ptr<const ServiceOverrides> g_overrides = std::make_shared<const ServiceOverrides>();

}  // namespace

void InstallServiceOverrides(ServiceOverrides overrides) {
  auto installed = std::make_shared<const ServiceOverrides>(std::move(overrides));
  std::lock_guard guard(g_overridesLock);
  g_overrides = std::move(installed);
}

// The lock covers only the copying of the pointer. Overrides run outside it, so a slow one does
// not hold up other game threads, and one may call another entry without deadlock.
std::shared_ptr<const ServiceOverrides> InstalledServiceOverrides() {
  std::lock_guard guard(g_overridesLock);
  return g_overrides;
}

uint32_t XamInputGetState(uint32_t user, uint32_t flags, input::XInputState* state) {
  // The closure captures the arguments by reference, so an override must call it before returning
  // and must not store it for later.
  const RuntimeAnswer runtime = [&] { return input::XInputGetState(user, state); };
  // This local reference keeps the override alive for the whole call, even if another thread
  // installs a new record.
  const auto overrides = InstalledServiceOverrides();
  return overrides->input_get_state ? overrides->input_get_state(user, flags, state, runtime)
                                    : runtime();
}

uint32_t XamShowSigninUI(uint32_t panes, uint32_t flags) {
  const RuntimeAnswer runtime = [&] { return kernel::XShowSigninUI(panes, flags); };
  const auto overrides = InstalledServiceOverrides();
  return overrides->show_signin_ui ? overrides->show_signin_ui(panes, flags, runtime) : runtime();
}

uint32_t XamUserGetName(uint32_t user, char* buffer, uint32_t size) {
  const RuntimeAnswer runtime = [&] { return kernel::XUserGetName(user, buffer, size); };
  const auto overrides = InstalledServiceOverrides();
  return overrides->user_get_name ? overrides->user_get_name(user, buffer, size, runtime)
                                  : runtime();
}

uint32_t XamUserGetSigninState(uint32_t user) {
  const RuntimeAnswer runtime = [&] { return kernel::XUserGetSigninState(user); };
  const auto overrides = InstalledServiceOverrides();
  return overrides->user_get_signin_state ? overrides->user_get_signin_state(user, runtime)
                                          : runtime();
}

uint32_t XamUserCheckPrivilege(uint32_t user, uint32_t privilege, uint32_t* result) {
  const RuntimeAnswer runtime = [&] {
    return kernel::XUserCheckPrivilege(user, privilege, result);
  };
  const auto overrides = InstalledServiceOverrides();
  return overrides->user_check_privilege
             ? overrides->user_check_privilege(user, privilege, result, runtime)
             : runtime();
}

// The type mask reaches only the override. The kernel's "no such user" answer is turned into the
// status code inside the closure, so an override that asks the runtime sees the converted value,
// while its own answer is returned unconverted.
uint32_t XamUserGetXUID(uint32_t user, uint32_t type_mask, uint64_t* xuid) {
  const RuntimeAnswer runtime = [&]() -> uint32_t {
    const uint32_t answer = kernel::XUserGetXUID(user, xuid);
    return answer == kernel::kNoSuchUser ? kStatusNoSuchUser : answer;
  };
  const auto overrides = InstalledServiceOverrides();
  return overrides->user_get_xuid ? overrides->user_get_xuid(user, type_mask, xuid, runtime)
                                  : runtime();
}

}  // namespace loom::system
