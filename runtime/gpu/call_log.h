// runtime/gpu/call_log.h: the record of every device call, for tests and diagnostics, and
// the failure a test can plant for a chosen call.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace loom::gpu {

enum class CallId : uint8_t {
#define LOOM_CALL(name) k##name,
#include "runtime/gpu/calls.inc"
#undef LOOM_CALL
  kCount
};
const char* CallName(CallId id);

// One call: for render and sampler states `state` names the state; `args` hold the
// arguments in call order (pointers as addresses, floats as their bit patterns).
struct CallRecord {
  CallId id = CallId::kCount;
  uint8_t state = 0;
  uint8_t argCount = 0;
  bool failed = false;
  std::array<uint64_t, 8> args{};
  std::string ToString() const;
};

class CallLog {
 public:
  void Record(const CallRecord& record);
  std::vector<CallRecord> Snapshot() const;
  // Calls of one kind, in order.
  std::vector<CallRecord> Of(CallId id) const;
  void Clear();

  // The (skip + 1)-th next call of `id` fails as the platform reports failure.
  void FailNext(CallId id, uint32_t skip = 0);
  bool ConsumeFailure(CallId id);

 private:
  struct Planted {
    CallId id;
    uint32_t skip;
  };
  mutable std::mutex mutex_;
  std::vector<CallRecord> records_;
  std::vector<Planted> failures_;
};

}  // namespace loom::gpu
