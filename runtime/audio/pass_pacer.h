// runtime/audio: renders passes at the output's rate on a thread of its own, for when no device
// asks for them. The engine's clock is the passes it has rendered (the music's position, the
// count-in, the chart), so without an output the game must still get a pass every 256 frames'
// worth of real time, or it stands still instead of running silent.
//
// On the fixed frame step (kernel::UseFixedFrameStep) the passes go by presented frames instead:
// each step owes the passes of its time of output (at 10 steps a second 4800 frames, 18 passes or
// 19, counted from the pacer's first step so none is lost to rounding), and the step is not over
// until the pacer has rendered them. Those passes are device passes (ScopedDevicePass): late
// work of the engine's background threads, which a loaded machine starves, is not waited for,
// and the positions the game's clocks read (the source samples a voice has consumed) do not
// depend on it.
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

  // The passes that many frame steps owe, at `stepsPerSecond` (above 0).
  static uint64_t PassesOfSteps(uint64_t steps, uint32_t stepsPerSecond);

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
  // The frame step: the steps presented before the pacer started, the passes owed and rendered
  // since; `changed_` tells both sides.
  uint64_t first_step_ = 0;
  uint32_t steps_per_second_ = 0;
  uint64_t owed_ = 0;
  uint64_t rendered_ = 0;
  std::condition_variable changed_;
  std::thread thread_;  // last: it starts once everything it reads is in place
};

}  // namespace loom::audio
