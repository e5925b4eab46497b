// runtime/system/saves_in_flight.h: the count of player saves being written, which every normal
// end of the process waits on for a moment so that a save the player started is not cut off.
// The game counts a save from the start of its save job until the job returns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace loom::system {

class SavesInFlight {
 public:
  // How long an exit waits for the saves in flight before it goes on without them.
  static constexpr std::chrono::milliseconds kExitWait{2000};

  void Begin();
  void End();
  uint32_t count() const;

  // Waits until no save is in flight, at most `limit`; true when none was left. Logs the wait
  // when there was one to make (`reason` names the exit), as a warning when it gave up.
  bool WaitForNone(std::string_view reason, std::chrono::milliseconds limit = kExitWait);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t count_ = 0;
};

// Counts a save in flight for its lifetime on the current title's counter, when there is one.
class SaveInFlightScope {
 public:
  SaveInFlightScope();
  ~SaveInFlightScope();
  SaveInFlightScope(const SaveInFlightScope&) = delete;
  SaveInFlightScope& operator=(const SaveInFlightScope&) = delete;

 private:
  SavesInFlight* saves_;
};

}  // namespace loom::system
