// runtime/audio/source_player.h: what a source voice plays. Its queued buffers form one run of
// source frames, read ahead into a planar window and resampled to the graph by 4-point cubic
// interpolation, a block of output frames at a time: the play positions and the curve's weights
// of a block are worked out once for all channels, then each channel is one tight loop over the
// window. A step of exactly 1.0 from a whole frame copies the source.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "runtime/audio/buffer_reader.h"
#include "runtime/audio/xaudio.h"

namespace loom::audio {

class SourcePlayer {
 public:
  explicit SourcePlayer(uint32_t channels);
  void Queue(std::unique_ptr<BufferReader> buffer);
  void Flush();
  // Something submitted is not played out yet.
  bool HasData() const { return !buffers_.empty() || (primed_ && head_ < filled_); }
  uint32_t queued() const { return static_cast<uint32_t>(buffers_.size()); }
  // Source frames the play head has moved past, across every buffer and loop pass.
  uint64_t played() const { return played_; }
  // Fills `frames` (at most kXAudioFrameSamples) frames of the planar `planes`
  // (kXAudioFrameSamples apart) at `step` source frames per output frame; frames after the end
  // of the data are silence, and what is submitted after that starts afresh.
  void Render(double step, float* planes, uint32_t frames);

 private:
  static constexpr uint32_t kWindowFrames = 1024;
  // Past the last frame of the data the curve reads two frames of silence.
  static constexpr uint32_t kTailFrames = 2;
  static constexpr uint32_t kStride = kWindowFrames + kTailFrames;

  float* plane(uint32_t channel) { return window_.data() + size_t{channel} * kStride; }
  // Starts playing: a silent frame before the first one, the play head on the first.
  void Prime();
  // Moves the frame before the play head to the window's start.
  void Compact();
  // Reads from the queue until the window holds `target` frames or the queue runs dry.
  void Fill(uint32_t target);
  // Up to `frames` frames (at most a pass's) into `staging`, interleaved; fewer once the queue
  // is empty.
  uint32_t ReadStaged(float* staging, uint32_t frames);
  // Moves the play head on by `frames` source frames, reading past the window if it must.
  void Advance(uint64_t frames);

  const uint32_t channels_;
  std::deque<std::unique_ptr<BufferReader>> buffers_;
  std::vector<float> window_;  // channels_ planes of kStride frames
  uint32_t filled_ = 0;  // frames in the window
  uint32_t head_ = 0;    // the window frame at the play head; the one before it is always there
  bool primed_ = false;
  double fraction_ = 0.0;  // how far the play head is past its frame, 0 to 1
  uint64_t played_ = 0;
};

}  // namespace loom::audio
