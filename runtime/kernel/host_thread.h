// What a console thread asks of the host's threads: a processor to run on, a priority, a name.
// All of it is best effort; a host that refuses leaves the thread as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace loom::kernel::host {

// The host processors this process may run on, as found at first use.
const std::vector<int>& AllowedProcessors();

// The host processor for a console hardware-thread hint: the hint taken modulo the number of
// allowed processors, so six console hardware threads spread over any host. -1 when there
// is no processor to give.
int ProcessorForHint(uint32_t hint, std::span<const int> allowed);

// The calling thread's handles, taken by the thread itself when it starts so that others may
// pin it while it runs.
struct ThreadHandle {
  uint64_t native = 0;  // the threading library's handle
  int64_t system_id = 0;
};
ThreadHandle CurrentThreadHandle();

bool PinThread(const ThreadHandle& thread, int processor);
// Console priorities (-15 idle .. 0 normal .. 15 time critical) as the host scheduler's
// nearest niceness; raising a priority usually needs rights a game process lacks.
bool SetThreadPriority(const ThreadHandle& thread, int32_t priority);
void SetCurrentThreadName(const std::string& name);
// Makes the calling thread a background worker: it keeps its share of the processors but, when
// woken, does not take a processor from the thread running there; it runs when that one waits or
// its time is up. For helpers whose results are wanted well after they are asked for.
bool MakeCurrentThreadBackground();

}  // namespace loom::kernel::host
