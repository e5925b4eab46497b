#include "runtime/kernel/xam_system.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "runtime/logging/logging.h"

namespace loom::kernel {
namespace {

constexpr uint32_t kUserCount = 4;
constexpr uint32_t kInvalidArgument = 0x80070057u;

std::atomic<bool> g_screenSaverEnabled{true};
std::atomic<BackgroundMusicCallback> g_backgroundMusicCallback{nullptr};

struct UserContexts {
  std::mutex lock;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> values;
};

UserContexts& Contexts() {
  static UserContexts* const contexts = new UserContexts;  // used by game threads to the end
  return *contexts;
}

}  // namespace

int32_t XOnlineStartup() { return 0; }

void XEnableScreenSaver(bool enable) {
  g_screenSaverEnabled.store(enable, std::memory_order_release);
}

bool IsScreenSaverEnabled() { return g_screenSaverEnabled.load(std::memory_order_acquire); }

uint32_t XUserSetContext(uint32_t userIndex, uint32_t contextId, uint32_t value) {
  if (userIndex >= kUserCount) return kInvalidArgument;
  LOOM_LOG_DEBUG("kernel", "User {} presence context {:08X} = {}", userIndex, contextId, value);
  UserContexts& contexts = Contexts();
  std::lock_guard guard(contexts.lock);
  contexts.values[{userIndex, contextId}] = value;
  return 0;
}

std::optional<uint32_t> GetUserContext(uint32_t userIndex, uint32_t contextId) {
  UserContexts& contexts = Contexts();
  std::lock_guard guard(contexts.lock);
  const auto found = contexts.values.find({userIndex, contextId});
  if (found == contexts.values.end()) return std::nullopt;
  return found->second;
}

void ResetUserContexts() {
  UserContexts& contexts = Contexts();
  std::lock_guard guard(contexts.lock);
  contexts.values.clear();
}

uint32_t XMPOverrideBackgroundMusic(BackgroundMusicCallback callback, uint32_t context,
                                    uint32_t enable, uint32_t flags) {
  (void)context;
  (void)flags;
  g_backgroundMusicCallback.store(enable != 0 ? callback : nullptr, std::memory_order_release);
  return 0;
}

BackgroundMusicCallback GetBackgroundMusicCallback() {
  return g_backgroundMusicCallback.load(std::memory_order_acquire);
}

uint32_t XUserGetSigninState(uint32_t) { return 0; }

}  // namespace loom::kernel
