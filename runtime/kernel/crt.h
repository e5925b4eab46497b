// The console C run time as the game's code calls it: the per-thread `rand` and the `atexit`
// table the static initialisers register into.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace loom::kernel::crt {

constexpr int kRandMax = 32767;

// The console run time's generator, one state per thread, starting at seed 1 on every thread:
// seed = seed * 214013 + 2531011, result (seed >> 16) & 0x7FFF. The game's star field and
// random seed depend on this exact sequence on the thread that draws them.
int rand();
void srand(uint32_t seed);

using AtExitRoutine = void (*)();

// Records what the game registers to run at exit, in registration order. Nothing runs them:
// the game never returns from its main function and the host ends the process without game
// clean-up, so running them would be code the game never ran on the console.
class AtExitTable {
 public:
  void Register(AtExitRoutine routine);
  std::vector<AtExitRoutine> entries() const;

 private:
  mutable std::mutex lock_;
  std::vector<AtExitRoutine> entries_;
};

// Records routine in the current kernel state's table: 0 on success, -1 when there is no
// kernel state or no routine (the C run time's failure result).
int atexit(AtExitRoutine routine);

}  // namespace loom::kernel::crt
