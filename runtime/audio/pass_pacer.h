// runtime/audio: renders passes at the output's rate on a thread of its own, for when no device
// asks for them. The engine's clock is the passes it has rendered (the music's position, the
// count-in, the chart), so without an output the game must still get a pass every 256 frames'
// worth of real time, or it stands still instead of running silent.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/audio/audio_system.h"

namespace loom::audio {

class PassPacer {
 public:
  // Starts rendering from `source`, which must outlive the pacer; what is rendered is dropped.
  explicit PassPacer(AudioSystem& source);
  // Stops at once, also in the middle of a wait; no pass is rendered after it returns.
  ~PassPacer();
  PassPacer(const PassPacer&) = delete;
  PassPacer& operator=(const PassPacer&) = delete;

 private:
  void Run();

  AudioSystem& source_;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything it reads is in place
};

}  // namespace loom::audio
