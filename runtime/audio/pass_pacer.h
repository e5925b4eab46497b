// runtime/audio: renders passes at the output's rate on a thread of its own, for when no device
// asks for them. The engine's clock is the passes it has rendered (the music's position, the
// count-in, the chart), so without an output the game must still get a pass every 256 frames'
// worth of real time, or it stands still instead of running silent.
//
// On the fixed frame step (kernel::UseFixedFrameStep) the passes go by presented frames instead:
// each step owes a whole number of passes, the nearest to its time of output (at 10 steps a
// second 19 passes, 4864 frames, a little more than the step's 4800), and the step is not over
// until the pacer has rendered them. With a share of a pass a step, the passes of a step would
// depend on its number: a sound started at one step would play other samples by each step after
// it than the same sound started at the next, so a song's clock would depend on how many frames
// the loading before it took. Those passes are device passes (ScopedDevicePass): late work of the
// engine's background threads, which a loaded machine starves, is not waited for, and the
// positions the game's clocks read (the source samples a voice has consumed) do not depend on it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "runtime/audio/audio_system.h"

namespace loom::audio {

class PassPacer {
 public:
  enum class Pacing { kWallClock, kFrameStep };
  // Starts rendering from `source`, which must outlive the pacer; what is rendered is dropped.
  explicit PassPacer(AudioSystem& source, Pacing pacing = Pacing::kWallClock);
  // Stops at once, also in the middle of a wait; no pass is rendered after it returns.
  ~PassPacer();
  PassPacer(const PassPacer&) = delete;
  PassPacer& operator=(const PassPacer&) = delete;

  // The passes each frame step owes at `stepsPerSecond` (above 0): the whole number nearest to a
  // step's time of output, at least one.
  static uint64_t PassesPerStep(uint32_t stepsPerSecond);

 private:
  void Run();
  void RunByFrameSteps();
  // The frame step's follower: on the presenting thread, until the passes of `steps` are done.
  void FollowSteps(uint64_t steps);

  AudioSystem& source_;
  const Pacing pacing_;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  // The frame step: the steps presented before the pacer started, the passes a step owes, the
  // passes owed and rendered since; `changed_` tells both sides.
  uint64_t first_step_ = 0;
  uint64_t passes_per_step_ = 0;
  uint64_t owed_ = 0;
  uint64_t rendered_ = 0;
  std::condition_variable changed_;
  std::thread thread_;  // last: it starts once everything it reads is in place
};

}  // namespace loom::audio
