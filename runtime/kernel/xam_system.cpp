/*
 * Answers the title's calls about users, presence, the screen saver, background music and
 * launching another program from state held for the whole process. Index 0 alone counts as signed
 * in, and the sign-in state, XUID, name and privilege calls all turn on that one test. Contexts,
 * properties and the name source share one store behind one mutex; the screen saver wish and the
 * music callback are atomics, and the launch hook has a mutex of its own. The name source and the
 * launch hook are copied out under their lock and called after it is released.
 */
#include "runtime/kernel/xam_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "runtime/logging/logging.h"

namespace loom::kernel {
namespace {

constexpr uint32_t kInvalidArgument = 0x80070057u;

std::atomic<bool> g_screenSaverEnabled{true};
std::atomic<BackgroundMusicCallback> g_backgroundMusicCallback{nullptr};

// The lock guards all three members below it. Both maps are keyed by user index and then by
// context or property id, so the same id set for two users makes two entries.
struct UserContexts {
  std::mutex lock;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> values;
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> properties;
  UserNameSource name_source;
};

UserContexts& Contexts() {
  static UserContexts* const contexts = new UserContexts;  // used by game threads to the end
  return *contexts;
}

bool SignedIn(uint32_t userIndex) { return userIndex == 0; }

}  // namespace

uint32_t XUserGetSigninState(uint32_t userIndex) {
  return SignedIn(userIndex) ? kSignInStateOnline : kSignInStateNone;
}

uint32_t XUserGetXUID(uint32_t userIndex, uint64_t* xuid) {
  if (xuid == nullptr) return kInvalidArgument;
  *xuid = SignedIn(userIndex) ? kLocalUserXuid : 0;
  return SignedIn(userIndex) ? 0 : kNoSuchUser;
}

// The 0 that XUserGetXUID writes for a signed-out index matches no user here.
std::optional<uint32_t> FindLocalUser(uint64_t xuid) {
  if (xuid == kLocalUserXuid) return 0u;
  return std::nullopt;
}

void SetUserNameSource(UserNameSource source) {
  UserContexts& contexts = Contexts();
  std::lock_guard guard(contexts.lock);
  contexts.name_source = std::move(source);
}

std::string UserName(uint32_t userIndex) {
  if (!SignedIn(userIndex)) return {};
  UserNameSource source;
  {
    UserContexts& contexts = Contexts();
    std::lock_guard guard(contexts.lock);
    // The source is called on this copy, outside the lock: it may itself call SetUserNameSource or
    // the context calls, which take the same non-recursive mutex and would deadlock. A source that
    // is replaced meanwhile can still be called once more through the copy.
    source = contexts.name_source;
  }
  std::string name = source ? source() : std::string();
  return name.empty() ? std::string("User") : name;
}

uint32_t XUserGetName(uint32_t userIndex, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return kInvalidArgument;
  const std::string name = UserName(userIndex);
  // A size of 0 was turned away above, so size - 1 cannot wrap. With size 16 and a 20-byte name, n
  // is 15 and the terminator lands in buffer[15].
  const size_t n = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return SignedIn(userIndex) ? 0 : kNoSuchUser;
}

uint32_t XUserCheckPrivilege(uint32_t userIndex, uint32_t privilege, uint32_t* result) {
  (void)privilege;
  if (result == nullptr) return kInvalidArgument;
  *result = SignedIn(userIndex) ? 1 : 0;
  return SignedIn(userIndex) ? 0 : kNoSuchUser;
}

uint32_t XUserSetProperty(uint32_t userIndex, uint32_t propertyId, uint32_t size,
                          const void* value) {
  // The test is on the index range, not on sign-in, so values for users 1 to 3 are kept too.
  if (userIndex >= kUserCount || value == nullptr || size == 0 || size > 8) {
    return kInvalidArgument;
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  UserContexts& contexts = Contexts();
  std::lock_guard guard(contexts.lock);
  // The whole vector is replaced, so a 4-byte value set after an 8-byte one leaves 4 bytes. The
  // bytes are copied, and the caller may reuse its buffer after the return.
  contexts.properties[{userIndex, propertyId}] = std::vector<uint8_t>(bytes, bytes + size);
  return 0;
}

std::optional<std::vector<uint8_t>> GetUserProperty(uint32_t userIndex, uint32_t propertyId) {
  UserContexts& contexts = Contexts();
  std::lock_guard guard(contexts.lock);
  const auto found = contexts.properties.find({userIndex, propertyId});
  if (found == contexts.properties.end()) return std::nullopt;
  return found->second;
}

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
  // Both maps are emptied under one hold of the lock, so no reader finds the contexts gone and the
  // properties still there. The name source stays installed.
  contexts.values.clear();
  contexts.properties.clear();
}

uint32_t XMPOverrideBackgroundMusic(BackgroundMusicCallback callback, uint32_t context,
                                    uint32_t enable, uint32_t flags) {
  (void)context;
  (void)flags;
  // With enable 0 a null is stored whatever callback was passed. A thread that fetched the old
  // pointer earlier may still call it after this returns.
  g_backgroundMusicCallback.store(enable != 0 ? callback : nullptr, std::memory_order_release);
  return 0;
}

BackgroundMusicCallback GetBackgroundMusicCallback() {
  return g_backgroundMusicCallback.load(std::memory_order_acquire);
}

namespace {
std::mutex g_titleLaunchMutex;
TitleLaunch g_titleLaunch;
}  // namespace

void SetTitleLaunch(TitleLaunch launch) {
  std::lock_guard lock(g_titleLaunchMutex);
  g_titleLaunch = std::move(launch);
}

uint32_t XLaunchNewImage(const char* image, uint32_t flags) {
  TitleLaunch launch;
  {
    std::lock_guard lock(g_titleLaunchMutex);
    launch = g_titleLaunch;
  }
  // A std::string cannot be built from a null pointer, so a null image gets a printable name for
  // the log lines.
  const std::string target = image != nullptr ? image : "the system";
  if (!launch) {
    LOOM_LOG_WARN("kernel", "Launch of {} (flags {:08X}) asked for: no title end installed", target,
                  flags);
    return kInvalidArgument;
  }
  LOOM_LOG_INFO("kernel", "Launch of {} (flags {:08X}) asked for: the title ends", target, flags);
  // Runs on the calling thread with the mutex free, so the hook may call SetTitleLaunch; 0 is
  // returned once it comes back.
  launch();
  return 0;
}

}  // namespace loom::kernel
