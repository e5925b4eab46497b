/*
 * Keeps a recursive lock as an owner and a depth, both guarded by a mutex that is held only while
 * they are read or changed, not while a caller owns the section. Enter sleeps until the depth is
 * 0, and the Leave that brings it to 0 wakes a sleeper.
 */
#include "runtime/kernel/critical_section.h"

namespace loom::kernel {

void CriticalSection::Initialize() {
  std::lock_guard<std::mutex> guard(lock_);
  owner_ = {};
  recursion_ = 0;
}

void CriticalSection::Enter() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(lock_);
  if (recursion_ > 0 && owner_ == self) {
    ++recursion_;
    return;
  }
  released_.wait(guard, [this] { return recursion_ == 0; });
  owner_ = self;
  recursion_ = 1;
}

bool CriticalSection::TryEnter() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(lock_);
  // The depth decides whether the section is taken, so the path below serves both a first entry (0
  // to 1) and the owner's re-entry (1 to 2).
  if (recursion_ > 0 && owner_ != self) {
    return false;
  }
  owner_ = self;
  ++recursion_;
  return true;
}

void CriticalSection::Leave() {
  std::lock_guard<std::mutex> guard(lock_);
  if (recursion_ == 0 || owner_ != std::this_thread::get_id()) {
    return;
  }
  if (--recursion_ == 0) {
    owner_ = {};
    // One wake-up is enough, since one thread can take the section; if a newcomer gets in first,
    // the predicate in Enter puts the woken thread back to sleep.
    released_.notify_one();
  }
}

uint32_t CriticalSection::recursion_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return recursion_;
}

bool CriticalSection::IsHeldByCurrentThread() const {
  std::lock_guard<std::mutex> guard(lock_);
  return recursion_ > 0 && owner_ == std::this_thread::get_id();
}

void RtlInitializeCriticalSection(CriticalSection* section) { section->Initialize(); }
void RtlEnterCriticalSection(CriticalSection* section) { section->Enter(); }
bool RtlTryEnterCriticalSection(CriticalSection* section) { return section->TryEnter(); }
void RtlLeaveCriticalSection(CriticalSection* section) { section->Leave(); }

}  // namespace loom::kernel
