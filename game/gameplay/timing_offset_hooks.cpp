/*
 * Holds four function pointers that one call installs and four wrappers look up on every use. A
 * wrapper whose pointer is null does nothing or answers with a neutral value.
 */
#include "game/gameplay/timing_offset_hooks.h"

#include <atomic>

namespace game {
namespace {

// The first reset runs on the start-up job's thread, so the hooks are read atomically.
std::atomic<void (*)()> g_reload{nullptr};
std::atomic<float (*)(float)> g_apply{nullptr};
std::atomic<int32_t (*)()> g_get{nullptr};
std::atomic<bool (*)(int32_t)> g_set{nullptr};

}  // namespace

void SetTimingOffsetHooks(const TimingOffsetHooks& hooks) {
  // Release here pairs with the wrappers' acquire loads, so a thread that sees a hook also sees
  // what was written before its installation.
  g_reload.store(hooks.reload, std::memory_order_release);
  g_apply.store(hooks.apply, std::memory_order_release);
  g_get.store(hooks.get, std::memory_order_release);
  g_set.store(hooks.set, std::memory_order_release);
}

void ReloadTimingOffsetHook() {
  if (auto* reload = g_reload.load(std::memory_order_acquire)) reload();
}

float ApplyTimingOffsetHook(float time) {
  // One load into a local keeps the null test and the call on the same pointer.
  auto* apply = g_apply.load(std::memory_order_acquire);
  return apply != nullptr ? apply(time) : time;
}

int32_t GetTimingOffsetMs() {
  auto* get = g_get.load(std::memory_order_acquire);
  return get != nullptr ? get() : 0;
}

bool SetTimingOffsetMs(int32_t ms) {
  auto* set = g_set.load(std::memory_order_acquire);
  return set == nullptr || set(ms);
}

}  // namespace game
