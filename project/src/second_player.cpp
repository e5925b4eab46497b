/*
 * Answers the runtime's user, sign-in and profile calls for user 1 and gives users 0 and 1 their
 * names. The overrides capture nothing: they work from one shared configuration, set by
 * ConfigurePlayerTwoProfile, and from an atomic flag that holds the presence seen last. A settings
 * call for user 1 goes from its override through argument and presence checks to the runtime's
 * profile store, and the result is handed back through Complete. Until the configuration is set,
 * player two counts as absent.
 */
#include "project/src/second_player.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <utility>

#include "project/src/port_adaptations.h"
#include "runtime/cvar/cvar.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/kernel/xnotify.h"
#include "runtime/logging/logging.h"
#include "runtime/profile/profile_settings.h"
#include "runtime/profile/profile_store.h"
#include "runtime/system/service_worker.h"

namespace fwk {
namespace {

namespace lsys = loom::system;
namespace profile = loom::profile;

constexpr uint32_t kPlayerTwoUser = 1;
constexpr uint32_t kSignedInLocally = 1;
constexpr uint32_t kSignInUsersPlayerTwo = 2;
constexpr uint32_t kSignInUsersBoth = 3;
constexpr size_t kNameLength = 15;

struct PlayerTwoConfig {
  // Guards the three fields below. It is not recursive, so the two callables are copied out under
  // it and run after it is released; one that came back to this lock would otherwise deadlock.
  std::mutex lock;
  std::filesystem::path folder;
  std::function<bool()> present;
  PlayerTwoCompletion completion;
};

PlayerTwoConfig& Config() {
  static PlayerTwoConfig* const config = new PlayerTwoConfig;  // game threads use it to the end
  return *config;
}

// Starts false, so a controller 1 that is already connected at the first look is announced as a
// sign-in.
std::atomic<bool> g_playerTwoSeen{false};

bool AskPresence() {
  std::function<bool()> present;
  {
    std::lock_guard guard(Config().lock);
    present = Config().present;
  }
  return present && present();
}

void BroadcastSignInChange(uint32_t users) {
  if (loom::kernel::KernelState* kernel = loom::kernel::KernelState::current()) {
    kernel->BroadcastNotification(loom::kernel::kNotifySignInChanged, users);
  }
}

// The exchange makes concurrent looks announce one change once.
bool EvaluatePresence() {
  const bool present = AskPresence();
  if (g_playerTwoSeen.exchange(present) != present) {
    LOOM_LOG_INFO(
        "core", "FWK: player two {}",
        present ? "signed in: controller 1 is connected" : "signed out: controller 1 is gone");
    BroadcastSignInChange(kSignInUsersPlayerTwo);
  }
  return present;
}

// Every answer to player two but a size goes through the block when there is one.
uint32_t Complete(lsys::XOverlapped* block, uint32_t result) {
  // Without a block the result is the return value itself. With one, an installed completion
  // receives the result and the caller is told it is pending; if none is installed, the runtime's
  // AnswerThroughBlock delivers it.
  if (block == nullptr) return result;
  PlayerTwoCompletion completion;
  {
    std::lock_guard guard(Config().lock);
    completion = Config().completion;
  }
  if (!completion) return lsys::AnswerThroughBlock(block, result);
  completion(block, result);
  return lsys::kErrorIoPending;
}

profile::ProfileStore* Store() {
  loom::kernel::KernelState* kernel = loom::kernel::KernelState::current();
  return kernel != nullptr ? kernel->services().profile_store : nullptr;
}

// The store keeps only the title's file settings, so player one's profile (the same store)
// holds no other id: such an id, and one of the title range that is not binary, answers 87.
uint32_t ReadPlayerTwo(const lsys::ProfileReadCall& call) {
  // Settings are asked for by user index alone, so a request that names xuids is refused, as is
  // one with no ids or too many. result_size is needed even for a size query.
  if (call.xuid_count != 0 || call.xuids != nullptr || call.setting_count == 0 ||
      call.setting_count > profile::kMaxSettingsPerCall || call.setting_ids == nullptr ||
      call.result_size == nullptr) {
    return Complete(call.overlapped, lsys::kErrorInvalidParameter);
  }
  const std::span<const uint32_t> ids(call.setting_ids, call.setting_count);
  const uint32_t needed = profile::ReadResultSize(ids);
  // A null or too small buffer is a size query: the needed size is written back and the error
  // returned directly, even with a block. It comes before the presence check, so a caller can size
  // its buffer while controller 1 is away.
  if (call.results == nullptr || *call.result_size < needed) {
    *call.result_size = needed;
    return lsys::kErrorInsufficientBuffer;
  }
  if (!AskPresence()) return Complete(call.overlapped, lsys::kErrorNoSuchUser);
  profile::ProfileStore* store = Store();
  if (store == nullptr) return Complete(call.overlapped, lsys::kErrorAccessDenied);
  try {
    // The store's own result is passed on; a standard exception from it is logged and becomes
    // access denied, so it does not unwind into the game's call.
    return Complete(call.overlapped,
                    store->Read(kPlayerTwoUser, ids, {call.results, *call.result_size}));
  } catch (const std::exception& error) {
    LOOM_LOG_ERROR("core", "FWK: player two's settings could not be read: {}", error.what());
    return Complete(call.overlapped, lsys::kErrorAccessDenied);
  }
}

uint32_t WritePlayerTwo(const lsys::ProfileWriteCall& call) {
  if (call.setting_count == 0 || call.setting_count > profile::kMaxSettingsPerCall ||
      call.settings == nullptr) {
    return Complete(call.overlapped, lsys::kErrorInvalidParameter);
  }
  if (!AskPresence()) return Complete(call.overlapped, lsys::kErrorNoSuchUser);
  profile::ProfileStore* store = Store();
  if (store == nullptr) return Complete(call.overlapped, lsys::kErrorAccessDenied);
  try {
    return Complete(call.overlapped,
                    store->Write(kPlayerTwoUser, {call.settings, call.setting_count}));
  } catch (const std::exception& error) {
    LOOM_LOG_ERROR("core", "FWK: player two's settings could not be written: {}", error.what());
    return Complete(call.overlapped, lsys::kErrorAccessDenied);
  }
}

uint32_t PlayerName(uint32_t user, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return lsys::kStatusInvalidArgument;
  if (user == kPlayerTwoUser && !AskPresence()) return lsys::kStatusNoSuchUser;
  const std::string name = CleanPlayerName(
      loom::cvar::GetFlagByName(user == 0 ? "fwk_player_one_name" : "fwk_player_two_name"),
      user == kPlayerTwoUser);
  // One place is kept for the terminator: a size of 8 copies at most 7 characters, a size of 16 or
  // more up to 15, and a size of 1 gives an empty string.
  const size_t room = size < kNameLength + 1 ? size - 1 : kNameLength;
  const size_t n = std::min(name.size(), room);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return 0;
}

}  // namespace

std::string CleanPlayerName(std::string_view text, bool playerTwo) {
  std::string kept;
  for (const char c : text) {
    // The limit counts kept characters before trimming, so leading spaces use up places. The
    // ranges are plain ASCII whatever the locale: the bytes of an accented UTF-8 letter are
    // dropped.
    if (kept.size() == kNameLength) break;
    const bool letterOrDigit =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letterOrDigit || c == ' ' || c == '-' || c == '_') kept.push_back(c);
  }
  const size_t first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return playerTwo ? "User 2" : "User";
  // For two spaces, "Al" and one more space, first is 2 and the last non-space is at 3, so 3 - 2 +
  // 1 = 2 characters remain: "Al".
  return kept.substr(first, kept.find_last_not_of(' ') - first + 1);
}

void ConfigurePlayerTwoProfile(std::filesystem::path user_data_root,
                               std::function<bool()> player_two_present,
                               PlayerTwoCompletion completion) {
  PlayerTwoConfig& config = Config();
  std::lock_guard guard(config.lock);
  config.folder = std::move(user_data_root) / "4E4D2017" / "profile" / "Player2";
  config.present = std::move(player_two_present);
  config.completion = std::move(completion);
  // Forgets the presence seen under an earlier predicate, so a connected controller 1 is announced
  // at the next look.
  g_playerTwoSeen.store(false);
}

std::filesystem::path PlayerTwoSettingPath(uint32_t settingId) {
  std::lock_guard guard(Config().lock);
  return Config().folder / fmt::format("{:08X}", settingId);
}

lsys::ServiceOverrides PlayerServiceOverrides() {
  lsys::ServiceOverrides overrides;
  overrides.input_get_state = [](uint32_t, uint32_t, loom::input::XInputState*,
                                 const lsys::RuntimeAnswer& runtime) {
    const uint32_t answer = runtime();
    EvaluatePresence();
    return answer;
  };
  overrides.show_signin_ui = [](uint32_t, uint32_t, const lsys::RuntimeAnswer& runtime) {
    const uint32_t answer = runtime();
    if (AskPresence()) BroadcastSignInChange(kSignInUsersBoth);
    return answer;
  };
  overrides.user_get_name = [](uint32_t user, char* buffer, uint32_t size,
                               const lsys::RuntimeAnswer& runtime) {
    return user > kPlayerTwoUser ? runtime() : PlayerName(user, buffer, size);
  };
  overrides.user_get_signin_state = [](uint32_t user, const lsys::RuntimeAnswer& runtime) {
    if (user != kPlayerTwoUser) return runtime();
    return EvaluatePresence() ? kSignedInLocally : 0u;
  };
  overrides.user_check_privilege = [](uint32_t user, uint32_t, uint32_t* result,
                                      const lsys::RuntimeAnswer& runtime) {
    if (user != kPlayerTwoUser) return runtime();
    if (result == nullptr) return lsys::kErrorInvalidParameter;
    *result = 0;
    return AskPresence() ? lsys::kErrorSuccess : lsys::kErrorNoSuchUser;
  };
  overrides.user_get_xuid = [](uint32_t user, uint32_t typeMask, uint64_t* xuid,
                               const lsys::RuntimeAnswer& runtime) {
    if (user != kPlayerTwoUser) return runtime();
    if (xuid == nullptr) return lsys::kStatusInvalidArgument;
    // Only a request that includes the offline type can be answered; for other types presence is
    // not even asked. The output is written in both cases, with 0 on refusal.
    const bool answered = (typeMask & lsys::kXuidTypeOffline) != 0 && AskPresence();
    *xuid = answered ? kPlayerTwoXuid : 0;
    return answered ? 0u : lsys::kStatusNoSuchUser;
  };
  overrides.read_profile_settings = [](const lsys::ProfileReadCall& call,
                                       const lsys::RuntimeAnswer& runtime) {
    return call.user_index == kPlayerTwoUser ? ReadPlayerTwo(call) : runtime();
  };
  overrides.write_profile_settings = [](const lsys::ProfileWriteCall& call,
                                        const lsys::RuntimeAnswer& runtime) {
    return call.user_index == kPlayerTwoUser ? WritePlayerTwo(call) : runtime();
  };
  return overrides;
}

void InstallPlayerServiceOverrides() {
  lsys::InstallServiceOverrides(PlayerServiceOverrides());
  // The source reads the flag each time it is called, so a name changed while the game runs is
  // picked up.
  loom::kernel::SetUserNameSource(
      [] { return CleanPlayerName(loom::cvar::GetFlagByName("fwk_player_one_name"), false); });
}

}  // namespace fwk
