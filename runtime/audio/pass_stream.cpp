/*
 * Serves reads of any length from a buffer of one pass, rendering the next pass only once the
 * buffer is used up.
 */
#include "runtime/audio/pass_stream.h"

#include <algorithm>

namespace loom::audio {

void PassStream::Read(AudioSystem& source, std::span<float> out) {
  const ScopedDevicePass device;
  size_t written = 0;
  while (written < out.size()) {
    // Also true on the first Read, because pass_used_ starts at the full size.
    if (pass_used_ == pass_.size()) {
      source.RenderPass(pass_);
      pass_used_ = 0;
    }
    const size_t count = std::min(pass_.size() - pass_used_, out.size() - written);
    std::copy_n(pass_.begin() + static_cast<std::ptrdiff_t>(pass_used_), count,
                out.begin() + static_cast<std::ptrdiff_t>(written));
    pass_used_ += count;
    written += count;
  }
}

}  // namespace loom::audio
