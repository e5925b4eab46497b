// tests/support/per_case.h: state that belongs to one test case. A record the code under test
// reaches through a global (what the test title's entry saw, which framework hooks ran) is made
// fresh for every case, so a binary run whole, repeated or shuffled gives each case what a process
// of its own would.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace fwk::test {

// Counts the cases begun in this process (the test main's listener); 0 before the first.
uint64_t CaseSerial();

// The current case's T, made on first use in each case. Records of earlier cases are kept to the
// end of the process: a thread an earlier case left running may still hold one.
template <typename T>
T& PerCase() {
  static std::mutex mutex;
  static auto* const records = new std::vector<std::unique_ptr<T>>();
  static uint64_t made_in = 0;
  std::lock_guard lock(mutex);
  if (records->empty() || made_in != CaseSerial()) {
    records->push_back(std::make_unique<T>());
    made_in = CaseSerial();
  }
  return *records->back();
}

}  // namespace fwk::test
