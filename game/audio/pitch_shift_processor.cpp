#include "game/audio/pitch_shift_processor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "runtime/audio/denormals.h"
#include "runtime/audio/xaudio.h"
#include "runtime/kernel/host_thread.h"

namespace game {
namespace {

constexpr int kSequenceMs = 72;
constexpr int kSeekWindowMs = 32;
constexpr int kOverlapMs = 24;
constexpr uint32_t kDrainFrames = 4096;
// Room for the warm-up's output and a few sequences; the ring grows if it ever needs more.
constexpr uint32_t kOutputFrames = 32768;

std::atomic<uint64_t> g_lateReceives{0};

}  // namespace

PitchShiftProcessor::PitchShiftProcessor()
    : drained_(size_t{kDrainFrames} * 2), output_(size_t{kOutputFrames} * 2) {
  processor_.setSampleRate(loom::audio::kXAudioSubmixSampleRate);
  // Set whatever the library's defaults are: the delay and the sound depend on them.
  processor_.setSetting(SETTING_SEQUENCE_MS, kSequenceMs);
  processor_.setSetting(SETTING_SEEKWINDOW_MS, kSeekWindowMs);
  processor_.setSetting(SETTING_OVERLAP_MS, kOverlapMs);
  processor_.setChannels(2);
  processor_.setTempoChange(0.0);
  processor_.setPitchOctaves(0.0);
  processor_.setRateChange(0.0);
  processor_.setSetting(SETTING_USE_QUICKSEEK, 0);
  processor_.setSetting(SETTING_USE_AA_FILTER, 0);
  processor_.flush();
  processor_.setChannels(2);
  worker_ = std::thread(&PitchShiftProcessor::Run, this);
}

PitchShiftProcessor::~PitchShiftProcessor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_put_.notify_all();
  job_done_.notify_all();
  worker_.join();
}

void PitchShiftProcessor::Put(const float* interleaved, bool set_pitch, float octaves) {
  std::unique_lock lock(mutex_);
  job_done_.wait(lock, [this] { return jobs_put_ - jobs_taken_ < kJobSlots; });
  Job& job = jobs_[jobs_put_ % kJobSlots];
  std::memcpy(job.samples.data(), interleaved, sizeof(job.samples));
  job.setPitch = set_pitch;
  job.octaves = octaves;
  ++jobs_put_;
  lock.unlock();
  job_put_.notify_one();
}

uint64_t PitchShiftLateReceives() { return g_lateReceives.load(std::memory_order_relaxed); }

uint32_t PitchShiftProcessor::Receive(float* interleaved, bool may_wait) {
  std::unique_lock lock(mutex_);
  // More output than a block answers the receive whatever the blocks still in the worker add.
  const auto answered = [this] {
    return produced_ - consumed_ >= kFrames || jobs_done_ == jobs_put_;
  };
  if (!may_wait) {
    if (!answered()) g_lateReceives.fetch_add(1, std::memory_order_relaxed);
  } else {
    job_done_.wait(lock, answered);
  }
  const auto frames = static_cast<uint32_t>(std::min<uint64_t>(kFrames, produced_ - consumed_));
  const size_t ring = output_.size() / 2;
  for (uint32_t f = 0; f < frames; ++f) {
    const size_t at = (consumed_ + f) % ring;
    interleaved[2 * f] = output_[2 * at];
    interleaved[2 * f + 1] = output_[2 * at + 1];
  }
  consumed_ += frames;
  return frames;
}

void PitchShiftProcessor::StoreOutput(const float* interleaved, uint32_t frames) {
  size_t ring = output_.size() / 2;
  if (produced_ - consumed_ + frames > ring) {
    std::vector<float> grown(std::max(ring * 2, ring + frames) * 2);
    const size_t new_ring = grown.size() / 2;
    for (uint64_t f = consumed_; f < produced_; ++f) {
      grown[2 * (f % new_ring)] = output_[2 * (f % ring)];
      grown[2 * (f % new_ring) + 1] = output_[2 * (f % ring) + 1];
    }
    output_ = std::move(grown);
    ring = new_ring;
  }
  for (uint32_t f = 0; f < frames; ++f) {
    const size_t at = (produced_ + f) % ring;
    output_[2 * at] = interleaved[2 * f];
    output_[2 * at + 1] = interleaved[2 * f + 1];
  }
  produced_ += frames;
}

void PitchShiftProcessor::Run() {
  loom::kernel::host::SetCurrentThreadName("Pitch shift");
  // Every block wakes the worker from inside a pass, and the scheduler often places it on the
  // render thread's own processor. Woken as an ordinary thread it takes that processor there and
  // then, for a whole sequence (several passes' worth), and the pass waits as long: that was the
  // slowest pass in a hundred. As a background thread it waits for the pass to end instead, with
  // its share of the processors unchanged; its output is not wanted for 30 blocks.
  loom::kernel::host::MakeCurrentThreadBackground();
  // As on the engine's own thread, which this work would otherwise run on.
  const loom::audio::ScopedFlushDenormals flush;
  Job job;
  std::unique_lock lock(mutex_);
  for (;;) {
    job_put_.wait(lock, [this] { return stopping_ || jobs_taken_ < jobs_put_; });
    if (stopping_) return;
    job = jobs_[jobs_taken_ % kJobSlots];
    ++jobs_taken_;
    lock.unlock();
    job_done_.notify_all();  // a slot is free

    if (job.setPitch) processor_.setPitchOctaves(job.octaves);
    processor_.putSamples(job.samples.data(), kFrames);
    uint32_t drained = 0;
    for (;;) {
      if (drained == drained_.size() / 2) drained_.resize(drained_.size() * 2);
      const uint32_t room = static_cast<uint32_t>(drained_.size() / 2) - drained;
      const uint32_t got = processor_.receiveSamples(drained_.data() + size_t{drained} * 2, room);
      drained += got;
      if (got < room) break;
    }

    lock.lock();
    StoreOutput(drained_.data(), drained);
    ++jobs_done_;
    lock.unlock();
    job_done_.notify_all();
    lock.lock();
  }
}

}  // namespace game
