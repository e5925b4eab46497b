/*
 * Keeps device calls in order behind one mutex and plants failures for chosen calls. Readers get
 * copies, so they can walk the records while other threads go on recording; planted failures sit
 * in a separate list that Clear leaves alone.
 */
#include "runtime/gpu/call_log.h"

#include <fmt/core.h>

#include "runtime/gpu/device_state.h"

namespace loom::gpu {
namespace {
// Built from the same list as CallId, so a name's position equals its enum value.
constexpr const char* kCallNames[] = {
#define LOOM_CALL(name) #name,
#include "runtime/gpu/calls.inc"
#undef LOOM_CALL
};
}  // namespace

const char* CallName(CallId id) {
  return id < CallId::kCount ? kCallNames[static_cast<size_t>(id)] : "?";
}

std::string CallRecord::ToString() const {
  std::string text = CallName(id);
  // A state number past its name table gets no suffix, and the plain call name is printed.
  if (id == CallId::kSetRenderState && state < kRenderStateCount) {
    text += '_';
    text += RenderStateName(static_cast<RS>(state));
  } else if (id == CallId::kSetSamplerState && state < kSamplerStateCount) {
    text += '_';
    text += SamplerStateName(static_cast<SS>(state));
  }
  text += '(';
  for (uint8_t i = 0; i < argCount; ++i) {
    text += (i == 0 ? "" : ", ") + fmt::format("0x{:X}", args[i]);
  }
  text += failed ? ") failed" : ")";
  return text;
}

void CallLog::Record(const CallRecord& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<CallRecord> CallLog::Snapshot() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<CallRecord> CallLog::Of(CallId id) const {
  std::lock_guard lock(mutex_);
  std::vector<CallRecord> out;
  for (const CallRecord& r : records_) {
    if (r.id == id) {
      out.push_back(r);
    }
  }
  return out;
}

void CallLog::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

void CallLog::FailNext(CallId id, uint32_t skip) {
  std::lock_guard lock(mutex_);
  failures_.push_back({id, skip});
}

bool CallLog::ConsumeFailure(CallId id) {
  std::lock_guard lock(mutex_);
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->id != id) {
      continue;
    }
    // After FailNext(id, 2) two calls pass, taking skip to 1 and then 0, and the third fails. A
    // second plant for the same id waits until the first is erased.
    if (it->skip > 0) {
      --it->skip;
      return false;
    }
    failures_.erase(it);
    return true;
  }
  return false;
}

}  // namespace loom::gpu
