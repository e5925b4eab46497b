/*
 * Decodes the game's profile-settings requests, checks them on the calling thread and leaves the
 * file work to the running title's store, whose answer travels back through AnswerThroughBlock.
 * The Xam entries pack their arguments into a call record and offer it to the installed host
 * override together with a callable that runs the built-in path; with no override they run that
 * callable themselves. The store is looked up in the current kernel state on each call, so a
 * request made while there is no store is refused.
 */
#include "runtime/profile/xuser_profile.h"

#include <span>
#include <vector>

#include "runtime/kernel/kernel_state.h"
#include "runtime/profile/profile_store.h"
#include "runtime/system/service_overrides.h"
#include "runtime/system/service_worker.h"

namespace loom::profile {
namespace {

using system::Completion;
using system::kErrorInvalidParameter;
using system::kErrorNoSuchUser;

constexpr uint32_t kMaxUsers = 4;
constexpr uint32_t kPlayerUsers = 2;

using system::AnswerThroughBlock;

// Zero passes even without a kernel state; any other id needs a current one whose title id
// matches.
bool IsRunningTitle(uint32_t title_id) {
  kernel::KernelState* kernel = kernel::KernelState::current();
  return title_id == 0 || (kernel != nullptr && title_id == kernel->title_id());
}

// Null without a kernel state and also while its services hold no profile store, so both callers
// test the result.
ProfileStore* CurrentStore() {
  kernel::KernelState* kernel = kernel::KernelState::current();
  return kernel != nullptr ? kernel->services().profile_store : nullptr;
}

// Users 2 and 3 exist on the console but never in this game; 4 and up do not exist at all.
uint32_t UserProblem(uint32_t user_index) {
  if (user_index >= kMaxUsers) return kErrorInvalidParameter;
  // The order of the tests matters: index 5 would pass this one too and get the wrong answer if it
  // came first.
  if (user_index >= kPlayerUsers) return kErrorNoSuchUser;
  return system::kErrorSuccess;
}

}  // namespace

uint32_t XUserReadProfileSettings(uint32_t title_id, uint32_t user_index, uint32_t xuid_count,
                                  const uint64_t* xuids, uint32_t setting_count,
                                  const uint32_t* setting_ids, uint32_t* result_size,
                                  uint8_t* results, system::XOverlapped* overlapped) {
  const bool own_title = IsRunningTitle(title_id);
  // Users are picked by index alone, so a request that names any XUID is refused.
  if (xuid_count != 0 || xuids != nullptr || setting_count == 0 ||
      setting_count > kMaxSettingsPerCall || setting_ids == nullptr || result_size == nullptr ||
      !own_title) {
    return AnswerThroughBlock(overlapped, kErrorInvalidParameter);
  }
  // The ids are copied here and moved into the request below, so the read does not need the game's
  // id array once this call has returned.
  std::vector<uint32_t> ids(setting_ids, setting_ids + setting_count);
  const uint32_t needed = ReadResultSize(ids);
  // The size question is settled before the user is looked at: user 3 with no buffer gets the size
  // needed, and kErrorNoSuchUser only once the buffer is large enough.
  if (results == nullptr || *result_size < needed) {
    *result_size = needed;
    // Returned directly, not through AnswerThroughBlock, so no completion is made for a size
    // query.
    return system::kErrorInsufficientBuffer;
  }
  if (const uint32_t problem = UserProblem(user_index); problem != system::kErrorSuccess) {
    return AnswerThroughBlock(overlapped, problem);
  }
  ProfileStore* store = CurrentStore();
  if (store == nullptr) return AnswerThroughBlock(overlapped, kErrorInvalidParameter);
  // Covers the whole size the caller stated, not just the part needed. It is a view: the buffer
  // must stay valid until the request completes.
  const std::span<uint8_t> buffer(results, *result_size);
  return AnswerThroughBlock(overlapped, [store, user_index, ids = std::move(ids), buffer] {
    return Completion{store->Read(user_index, ids, buffer), 0};
  });
}

uint32_t XUserWriteProfileSettings(uint32_t user_index, uint32_t setting_count,
                                   const ProfileSetting* settings,
                                   system::XOverlapped* overlapped) {
  if (setting_count == 0 || setting_count > kMaxSettingsPerCall || settings == nullptr) {
    return AnswerThroughBlock(overlapped, kErrorInvalidParameter);
  }
  if (const uint32_t problem = UserProblem(user_index); problem != system::kErrorSuccess) {
    return AnswerThroughBlock(overlapped, problem);
  }
  ProfileStore* store = CurrentStore();
  if (store == nullptr) return AnswerThroughBlock(overlapped, kErrorInvalidParameter);
  // Unlike the ids of a read, the records are only viewed, so the caller's array must stay
  // unchanged until the block completes.
  const std::span<const ProfileSetting> records(settings, setting_count);
  return AnswerThroughBlock(overlapped, [store, user_index, records] {
    return Completion{store->Write(user_index, records), 0};
  });
}

uint32_t XamUserReadProfileSettings(uint32_t title_id, uint32_t user_index, uint32_t xuid_count,
                                    const uint64_t* xuids, uint32_t setting_count,
                                    const uint32_t* setting_ids, uint32_t* result_size,
                                    uint8_t* results, system::XOverlapped* overlapped) {
  const system::ProfileReadCall call{title_id,    user_index,  xuid_count, xuids,     setting_count,
                                     setting_ids, result_size, results,    overlapped};
  // Captures this call's arguments by reference, so an override may run it only before it returns.
  const system::RuntimeAnswer runtime = [&] {
    return XUserReadProfileSettings(title_id, user_index, xuid_count, xuids, setting_count,
                                    setting_ids, result_size, results, overlapped);
  };
  const auto overrides = system::InstalledServiceOverrides();
  return overrides->read_profile_settings ? overrides->read_profile_settings(call, runtime)
                                          : runtime();
}

uint32_t XamUserWriteProfileSettings(uint32_t title_id, uint32_t user_index, uint32_t setting_count,
                                     const ProfileSetting* settings,
                                     system::XOverlapped* overlapped) {
  const system::ProfileWriteCall call{title_id, user_index, setting_count, settings, overlapped};
  const system::RuntimeAnswer runtime = [&] {
    // The title check sits inside the callable, so an override also sees writes for other titles.
    // It has to be made here because XUserWriteProfileSettings takes no title id.
    if (!IsRunningTitle(title_id)) return AnswerThroughBlock(overlapped, kErrorInvalidParameter);
    return XUserWriteProfileSettings(user_index, setting_count, settings, overlapped);
  };
  const auto overrides = system::InstalledServiceOverrides();
  return overrides->write_profile_settings ? overrides->write_profile_settings(call, runtime)
                                           : runtime();
}

}  // namespace loom::profile
