// runtime/system/saves_in_flight.h: the count of player saves being written, which every normal
// end of the process waits on for a moment so that a save the player started is not cut off.
// The game counts a save from the start of its save job until the job returns. Between the
// moment it has something to save (a song's results) and the start of that job, the save is due:
// the game hands over a way to write it, and an exit that comes first writes it itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace loom::system {

class SavesInFlight {
 public:
  // How long an exit waits for the saves in flight before it goes on without them.
  static constexpr std::chrono::milliseconds kExitWait{2000};

  // A save job has started (which also starts the save that was due), or has returned.
  void Begin();
  void End();
  uint32_t count() const;

  // The game has progress to save and is about to start the save; `write` writes that progress
  // on the exiting thread should an exit come first (true when it was written). Or: it will not
  // start the save after all (no storage device, the save refused before its job started).
  void MarkDue(std::function<bool()> write);
  void DropDue();
  bool due() const;

  // Writes the save that is due, if one is, then waits until no save is in flight, at most
  // `limit`; true when none was left. Logs the write and the wait when there was one to make
  // (`reason` names the exit), as a warning when the write failed or the wait gave up.
  bool WaitForNone(std::string_view reason, std::chrono::milliseconds limit = kExitWait);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t count_ = 0;
  bool due_ = false;
  std::function<bool()> due_write_;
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

// MarkDue and DropDue on the current title's counter, when there is one.
void MarkSaveDue(std::function<bool()> write);
void DropDueSave();

}  // namespace loom::system
