// Console critical sections: recursive locks the game keeps by value inside its own objects
// (the background job record, the UI frame lock). The owner may enter again; each Enter needs
// a Leave before another thread gets in.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace loom::kernel {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Makes the section free. The game initialises sections that are already constructed (its
  // static initialisers run on objects of its data image); initialising a section that a
  // thread holds or waits for is undefined on the console and is not done here either.
  void Initialize();
  void Enter();
  bool TryEnter();
  // A Leave by a thread that does not own the section changes nothing (on the console it would
  // corrupt the section).
  void Leave();

  // Snapshot for diagnostics and tests: how often the owner has entered (0 when free).
  uint32_t recursion_count() const;
  // Whether the calling thread holds the section now (code that may only run under it checks).
  bool IsHeldByCurrentThread() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable released_;
  std::thread::id owner_;
  uint32_t recursion_ = 0;
};

// The console's names for the same operations, for game code written against them.
void RtlInitializeCriticalSection(CriticalSection* section);
void RtlEnterCriticalSection(CriticalSection* section);
bool RtlTryEnterCriticalSection(CriticalSection* section);
void RtlLeaveCriticalSection(CriticalSection* section);

}  // namespace loom::kernel
