// The Visualiser plays whatever file the player picks: any bytes, opened as a track, must give a
// refusal or a decoder within the player's limits whose every batch is whole frames of finite
// samples, ending after a bounded amount of output for the input's size.
//
// Seeds: the fuzz build makes them (target fuzz_seeds):
//   build/fuzz/fuzz_music_decode build/fuzz/fuzz_seeds/music_decode
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "project/src/music_decoder.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const std::unique_ptr<fwk::music::TrackDecoder> decoder =
      fwk::music::TrackDecoder::OpenBytes(std::span<const uint8_t>(data, size), &why);
  if (!decoder) {
    Check(!why.empty());
    return 0;
  }
  Check(decoder->sample_rate() >= fwk::music::kMinTrackRate &&
        decoder->sample_rate() <= fwk::music::kMaxTrackRate);
  Check(decoder->channels() >= 1 && decoder->channels() <= fwk::music::kMaxTrackChannels);
  std::vector<float> samples;
  // Far more than any decoder makes of a fuzz input; only a decoder that never ends gets here.
  constexpr size_t kBatchLimit = 1 << 16;
  size_t batches = 0;
  while (decoder->Next(samples)) {
    Check(samples.size() % decoder->channels() == 0);
    for (const float sample : samples) Check(std::isfinite(sample));
    Check(++batches < kBatchLimit);
  }
  return 0;
}
