// runtime/audio: the console's audio service as the runtime holds it: the output format, the
// engine's render pass and the system an output back end derives from.
//
// The engine (voices, submixes, effect chains, XMA decoding) plugs in through the render
// callback: once per pass the output asks it for kFramesPerPass frames of interleaved stereo
// float samples at kOutputSampleRate. Until an engine is set the passes are silence. The same
// RenderPass serves an offline render (tests, headless runs) that calls it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "runtime/status.h"

namespace loom::system {
// The runtime's way of calling game functions by console address; the engine uses it to run the
// game's audio callbacks. Defined by the runtime; the audio system only keeps it.
class FunctionDispatcher;
}  // namespace loom::system

namespace loom::audio {

constexpr uint32_t kOutputSampleRate = 48000;
constexpr uint32_t kOutputChannels = 2;
constexpr uint32_t kFramesPerPass = 256;
constexpr size_t kSamplesPerPass = size_t{kFramesPerPass} * kOutputChannels;

using PassBuffer = std::span<float, kSamplesPerPass>;
// Fills one pass, left and right interleaved. Runs on the output's thread.
using RenderCallback = std::function<void(PassBuffer out)>;

// Whether the pass this thread renders may wait for another thread's work. Offline renders and
// tests wait, so their output never depends on timing; the passes a device (or its pacer) asks
// for do not, and work that is late is not waited for there (see the pitch shift).
bool PassMayWait();
class ScopedDevicePass {
 public:
  ScopedDevicePass();
  ~ScopedDevicePass();
  ScopedDevicePass(const ScopedDevicePass&) = delete;
  ScopedDevicePass& operator=(const ScopedDevicePass&) = delete;

 private:
  bool previous_;
};

class AudioSystem {
 public:
  explicit AudioSystem(system::FunctionDispatcher* dispatcher);
  virtual ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  system::FunctionDispatcher* dispatcher() const { return dispatcher_; }

  // Replaces the source of the passes; an empty callback means silence. When it returns, the
  // previous callback is not running and is never called again, so it must not be called from
  // inside a render callback.
  void SetRenderCallback(RenderCallback callback);

  // Produces the next pass into `out`.
  void RenderPass(PassBuffer out);
  uint64_t passes_rendered() const;

  // Whether the output plays: success, or the failure that keeps it silent (the game runs on
  // without sound; RenderPass still works).
  virtual Status output_status() const = 0;

 private:
  system::FunctionDispatcher* const dispatcher_;
  mutable std::mutex render_mutex_;  // held for a whole pass
  RenderCallback render_callback_;
  uint64_t passes_rendered_ = 0;
};

}  // namespace loom::audio
