// game/audio/pitch_shift_processor.h: the pitch shift's SoundTouch processor (48 kHz, two
// channels, sequence 72 ms, seek window 32 ms, overlap 24 ms, no quick seek, no anti-alias
// filter), run on a worker thread of its own. The processor does its work a whole time-stretch
// sequence at a time, and the full seek over the window makes one sequence cost several
// passes' worth of everything else: on the engine's thread that would land on one pass in
// nine. Here the engine's thread only hands blocks over and takes output back.
//
// What comes back is exactly what the processor would give if it ran in place: Receive answers
// as a receive right after the last Put would, waiting for the worker only when the output
// already made cannot tell (fewer than a block's frames ready and blocks still being processed).
// The effect's warm-up keeps the output far enough behind that at the output's own rate it
// never has to wait.
#pragma once

#include <soundtouch/SoundTouch.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace game {

// Receives that a device's pass could not wait for, over every processor of the process.
uint64_t PitchShiftLateReceives();

class PitchShiftProcessor {
 public:
  static constexpr uint32_t kFrames = 256;  // stereo frames in a block

  PitchShiftProcessor();
  // Stops the worker; blocks not yet processed are dropped.
  ~PitchShiftProcessor();
  PitchShiftProcessor(const PitchShiftProcessor&) = delete;
  PitchShiftProcessor& operator=(const PitchShiftProcessor&) = delete;

  // One block of kFrames interleaved stereo frames; `set_pitch` sets the shift to `octaves`
  // before the block goes in.
  void Put(const float* interleaved, bool set_pitch, float octaves);
  // Up to kFrames processed frames into `interleaved`, the oldest first; returns how many.
  // Without `may_wait` (a device's pass, which holds the engine's lock) a receive the output
  // made so far cannot answer takes what there is and counts a late receive; the frames not
  // taken come with the next receives, so the stream stays whole, one block later.
  uint32_t Receive(float* interleaved, bool may_wait = true);

 private:
  static constexpr uint32_t kJobSlots = 16;

  struct Job {
    std::array<float, 2 * kFrames> samples;
    bool setPitch;
    float octaves;
  };

  void Run();
  // Appends `frames` frames to the output ring, growing it if it must; with the mutex held.
  void StoreOutput(const float* interleaved, uint32_t frames);

  soundtouch::SoundTouch processor_;  // the worker's alone once it runs
  std::vector<float> drained_;        // the worker's: output taken from the processor

  std::mutex mutex_;
  std::condition_variable job_put_;
  std::condition_variable job_done_;
  std::array<Job, kJobSlots> jobs_{};
  uint64_t jobs_put_ = 0;
  uint64_t jobs_taken_ = 0;
  uint64_t jobs_done_ = 0;
  std::vector<float> output_;  // a ring of stereo frames
  uint64_t produced_ = 0;      // frames
  uint64_t consumed_ = 0;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once everything it reads is in place
};

}  // namespace game
