// tests/runtime/online/online_fixture.h: a title's online service on a temporary root, installed
// as the current kernel state's, with a real service worker behind the blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "runtime/kernel/kernel_state.h"
#include "runtime/online/online_service.h"
#include "runtime/system/service_worker.h"
#include "tests/support/temp_folder.h"

namespace loom::online::testing {

inline constexpr uint32_t kTitleId = 0x4E4D2017u;

// A statistics property of a result: the rating column first, as the game writes it.
inline XUserProperty Int64Property(uint32_t id, int64_t value) {
  XUserProperty p;
  p.propertyId = id;
  p.value.type = kDataInt64;
  p.value.value.int64 = value;
  return p;
}

inline XUserProperty Int32Property(uint32_t id, int32_t value) {
  XUserProperty p;
  p.propertyId = id;
  p.value.type = kDataInt32;
  p.value.value.int32 = value;
  return p;
}

inline XUserStatsColumnSet ColumnSet(uint32_t view, std::vector<uint16_t> columns = {}) {
  XUserStatsColumnSet columnSet;
  columnSet.viewId = view;
  columnSet.numColumnIds = static_cast<uint32_t>(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) columnSet.columnIds[i] = columns[i];
  return columnSet;
}

// A block's owner that waits for it the way a test may (the game polls).
inline uint32_t WaitFor(system::XOverlapped& block, uint32_t* result = nullptr) {
  uint32_t value = 0;
  const uint32_t status = system::XGetOverlappedResult(&block, &value, true);
  if (result != nullptr) *result = value;
  return status;
}

class OnlineFixture : public ::testing::Test {
 protected:
  OnlineFixture() { Install(); }
  ~OnlineFixture() override { kernel_.set_services({}); }

  void Install() {
    kernel_.set_services({.service_worker = &worker_, .online = service_.get()});
    kernel_.MakeCurrent();
  }
  // A new service on the same root, as a later run would open it.
  void Reopen() {
    kernel_.set_services({});
    service_.reset();
    service_ = std::make_unique<OnlineService>(temp_.path(), kTitleId, nullptr);
    Install();
  }
  StatsStore& store() { return service_->store(); }

  // One user's views written straight to the store.
  void Write(uint64_t xuid, uint32_t view, int64_t rating, std::vector<XUserProperty> more = {}) {
    ViewWrite write{view, {Int64Property(kRatingPropertyId, rating)}};
    write.properties.insert(write.properties.end(), more.begin(), more.end());
    ASSERT_TRUE(store().Write(xuid, "player", std::span(&write, 1)));
  }

  fwk::test::TempFolder temp_;
  system::ServiceWorker worker_;
  std::unique_ptr<OnlineService> service_ =
      std::make_unique<OnlineService>(temp_.path(), kTitleId, nullptr);
  kernel::KernelState kernel_;
};

// A results buffer of exactly `size` bytes, so the sanitizer sees any byte written past it.
struct ExactBuffer {
  explicit ExactBuffer(uint32_t size) : bytes(static_cast<uint8_t*>(std::malloc(size))) {}
  ~ExactBuffer() { std::free(bytes); }
  ExactBuffer(const ExactBuffer&) = delete;
  ExactBuffer& operator=(const ExactBuffer&) = delete;
  XUserStatsReadResults* results() { return reinterpret_cast<XUserStatsReadResults*>(bytes); }
  uint8_t* bytes;
};

}  // namespace loom::online::testing
