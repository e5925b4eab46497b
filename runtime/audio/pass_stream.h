// runtime/audio: turns the fixed passes of the audio system into the sample counts an output
// device asks for. Whatever a request leaves of a pass is kept for the next request, so the
// engine always renders whole passes of kFramesPerPass frames and no sample is lost or repeated.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "runtime/audio/audio_system.h"

namespace loom::audio {

class PassStream {
 public:
  // Fills `out` with the next samples, rendering passes from `source` as they are needed.
  void Read(AudioSystem& source, std::span<float> out);

 private:
  std::array<float, kSamplesPerPass> pass_{};
  size_t pass_used_ = kSamplesPerPass;
};

}  // namespace loom::audio
