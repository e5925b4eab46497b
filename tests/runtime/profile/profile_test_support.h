// tests/runtime/profile/profile_test_support.h: a title's profile services on a temporary user
// data root: the store, the worker that completes its requests, and a kernel state that hands
// them to the system calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/kernel/kernel_state.h"
#include "runtime/profile/profile_store.h"
#include "runtime/profile/xuser_profile.h"
#include "runtime/system/service_worker.h"
#include "tests/support/temp_folder.h"

namespace loom::profile::test {

inline constexpr uint32_t kTitleId = 0x4E4D2017u;
inline constexpr uint32_t kSaveSettingId = 0x63E83FFFu;

struct ProfileServices {
  explicit ProfileServices(const std::filesystem::path& root) : store(root, kTitleId) {
    kernel.set_title_id(kTitleId);
    kernel.set_services({.service_worker = &worker, .profile_store = &store});
    kernel.MakeCurrent();
  }
  ~ProfileServices() { kernel.set_services({}); }

  ProfileStore store;
  kernel::KernelState kernel;
  system::ServiceWorker worker;  // last: stops before the store goes
};

struct ReadOutcome {
  uint32_t answer = 0;
  uint32_t status = 0;
  std::vector<uint8_t> buffer;
};

// One read of a setting through a completion block, waited for.
inline ReadOutcome ReadWithBlock(uint32_t user, uint32_t id = kSaveSettingId) {
  ReadOutcome outcome;
  uint32_t size = 0;
  XUserReadProfileSettings(0, user, 0, nullptr, 1, &id, &size, nullptr, nullptr);
  outcome.buffer.assign(size, 0xCD);
  system::XOverlapped block;
  outcome.answer =
      XUserReadProfileSettings(0, user, 0, nullptr, 1, &id, &size, outcome.buffer.data(), &block);
  outcome.status = system::XGetOverlappedResult(&block, nullptr, true);
  return outcome;
}

// The value a read through a block finds: nothing unless the read succeeded with a title value.
inline std::optional<std::string> ReadStoredValue(uint32_t user, uint32_t id = kSaveSettingId) {
  const ReadOutcome read = ReadWithBlock(user, id);
  const std::optional<ProfileSetting> record = ResultRecord(read.buffer, 0);
  if (read.status != system::kErrorSuccess || !record || record->source != kSourceTitle ||
      record->user_index != user || record->type != kSettingTypeBinary) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(record->data), record->data_size);
}

inline uint32_t WriteWithBlock(uint32_t user, const std::string& bytes,
                               uint32_t id = kSaveSettingId) {
  ProfileSetting setting{kSourceTitle,
                         user,
                         id,
                         kSettingTypeBinary,
                         static_cast<uint32_t>(bytes.size()),
                         reinterpret_cast<const uint8_t*>(bytes.data())};
  system::XOverlapped block;
  const uint32_t answer = XUserWriteProfileSettings(user, 1, &setting, &block);
  const uint32_t status = system::XGetOverlappedResult(&block, nullptr, true);
  return answer == system::kErrorIoPending ? status : answer;
}

}  // namespace loom::profile::test
