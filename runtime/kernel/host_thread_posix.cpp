#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "runtime/kernel/host_thread.h"

namespace loom::kernel::host {

const std::vector<int>& AllowedProcessors() {
  // Taken from the process (not the caller, which may already be pinned), once.
  static const std::vector<int>* const allowed = [] {
    auto* list = new std::vector<int>;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(getpid(), sizeof(set), &set) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
          list->push_back(cpu);
        }
      }
    }
    return list;
  }();
  return *allowed;
}

int ProcessorForHint(uint32_t hint, std::span<const int> allowed) {
  if (allowed.empty()) {
    return -1;
  }
  return allowed[hint % allowed.size()];
}

ThreadHandle CurrentThreadHandle() {
  return {static_cast<uint64_t>(pthread_self()), static_cast<int64_t>(syscall(SYS_gettid))};
}

bool PinThread(const ThreadHandle& thread, int processor) {
  if (processor < 0 || processor >= CPU_SETSIZE) {
    return false;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return pthread_setaffinity_np(static_cast<pthread_t>(thread.native), sizeof(set), &set) == 0;
}

bool SetThreadPriority(const ThreadHandle& thread, int32_t priority) {
  const int nice = std::clamp(-priority, -20, 19);
  return setpriority(PRIO_PROCESS, static_cast<id_t>(thread.system_id), nice) == 0;
}

void SetCurrentThreadName(const std::string& name) {
  // The host keeps 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

bool MakeCurrentThreadBackground() {
#ifdef SCHED_BATCH
  // A batch thread has its niceness's share and never preempts on wake-up; it needs no rights.
  const sched_param parameters{};
  return pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters) == 0;
#else
  return false;
#endif
}

}  // namespace loom::kernel::host
