// The XMA decoder on libavcodec's "xma2" decoder. XMA data is a run of 2,048-byte packets; each
// is handed to the decoder as it is needed, and what it returns (planar float, every stream's
// channels together) is kept interleaved until the voice takes it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/audio/xma_decoder.h"
#include "runtime/logging/logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace loom::audio {
namespace {

constexpr size_t kXmaPacketBytes = 2048;

// The stream configuration the decoder reads: the XMA2 header form with one 4-byte record per
// stream (its channel count first) after a 40-byte head.
constexpr size_t kExtradataHeadBytes = 40;
constexpr uint8_t kExtradataVersion = 4;

// Decode drains `pending_` and calls Refill when it is empty; Refill alternates Receive with
// sending packets. The decoder owns `context_` from construction on, but only views `data_`, which
// must outlive it.
class LibavXmaDecoder final : public XmaDecoder {
 public:
  LibavXmaDecoder(AVCodecContext* context, uint32_t channels, std::span<const uint8_t> data)
      : context_(context), channels_(channels), data_(data) {
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // libavcodec may read past the end of a packet, so the buffer carries its required padding
    // behind the 2,048 bytes.
    packet_bytes_.resize(kXmaPacketBytes + AV_INPUT_BUFFER_PADDING_SIZE);
  }
  // The libav free calls accept null, so this also cleans up after a constructor whose allocations
  // failed.
  ~LibavXmaDecoder() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  LibavXmaDecoder(const LibavXmaDecoder&) = delete;
  LibavXmaDecoder& operator=(const LibavXmaDecoder&) = delete;

  bool ready() const { return packet_ != nullptr && frame_ != nullptr; }

  // Loops because decoded frames and requests differ in size. With 2 channels, 512 floats ask for
  // 256 frames: if 100 are pending they are copied, and a following 512-frame block gives 156
  // more, leaving `pending_read_` at 312 for the next call. A short count means the data ran out.
  uint32_t Decode(std::span<float> out) override {
    const size_t wanted = out.size() / channels_;
    size_t written = 0;
    while (written < wanted) {
      if (pending_read_ == pending_.size()) {
        pending_.clear();
        pending_read_ = 0;
        if (!Refill()) break;
        continue;
      }
      const size_t frames =
          std::min(wanted - written, (pending_.size() - pending_read_) / channels_);
      std::memcpy(out.data() + written * channels_, pending_.data() + pending_read_,
                  frames * channels_ * sizeof(float));
      pending_read_ += frames * channels_;
      written += frames;
    }
    return static_cast<uint32_t>(written);
  }

 private:
  // Feeds packets until the decoder gives samples; false once it has nothing more.
  bool Refill() {
    // Output is taken before more input is sent, because libavcodec can refuse a packet while
    // frames wait to be received. `finished_` latches, so later calls return false without
    // touching the context.
    while (!finished_) {
      if (Receive()) return true;
      if (drained_) {
        finished_ = true;
        break;
      }
      if (offset_ < data_.size()) {
        const size_t bytes = std::min(kXmaPacketBytes, data_.size() - offset_);
        // Clearing the whole buffer zeroes the padding and fills out a short last packet: 5,000
        // bytes of data give two full packets and one with 904 bytes followed by zeros.
        std::fill(packet_bytes_.begin(), packet_bytes_.end(), uint8_t{0});
        std::memcpy(packet_bytes_.data(), data_.data() + offset_, bytes);
        offset_ += bytes;
        packet_->data = packet_bytes_.data();
        packet_->size = static_cast<int>(kXmaPacketBytes);
        // A packet the decoder refuses is skipped; the next may decode again.
        avcodec_send_packet(context_, packet_);
      } else if (!flushed_) {
        // The null packet starts draining, which lets the decoder give up the frames it still
        // holds back. It is sent once.
        flushed_ = true;
        avcodec_send_packet(context_, nullptr);
      } else {
        // Ends the loop even if the decoder never reports the end of its stream; Receive gets one
        // more try before `finished_` is set.
        drained_ = true;
      }
    }
    return false;
  }

  // Takes one decoded frame into `pending_`, if the decoder has one.
  bool Receive() {
    const int result = avcodec_receive_frame(context_, frame_);
    if (result == AVERROR_EOF) {
      drained_ = true;
      return false;
    }
    // Covers both "needs more input" and a decoding error; either way Refill goes on to the next
    // packet.
    if (result < 0) return false;
    const int frame_channels = frame_->ch_layout.nb_channels;
    const int samples = frame_->nb_samples;
    bool delivered = false;
    if (frame_->format == AV_SAMPLE_FMT_FLTP && samples > 0 && frame_channels > 0) {
      // Sized by the layout's channels, not the frame's, to keep Decode's stride fixed. Channels
      // the frame lacks stay silent and surplus ones are dropped.
      pending_.assign(static_cast<size_t>(samples) * channels_, 0.0f);
      const uint32_t copied = std::min<uint32_t>(channels_, static_cast<uint32_t>(frame_channels));
      for (uint32_t c = 0; c < copied; ++c) {
        const auto* plane = reinterpret_cast<const float*>(frame_->extended_data[c]);
        for (int i = 0; i < samples; ++i) {
          // With 2 channels, sample 3 of channel 1 lands at index 7.
          pending_[static_cast<size_t>(i) * channels_ + c] = plane[i];
        }
      }
      pending_read_ = 0;
      delivered = true;
    }
    av_frame_unref(frame_);
    return delivered;
  }

  AVCodecContext* context_;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  const uint32_t channels_;
  std::span<const uint8_t> data_;
  std::vector<uint8_t> packet_bytes_;
  size_t offset_ = 0;
  bool flushed_ = false;
  bool drained_ = false;
  bool finished_ = false;
  std::vector<float> pending_;
  // Counted in floats, not frames, and always advanced by whole frames.
  size_t pending_read_ = 0;
};

}  // namespace

std::unique_ptr<XmaDecoder> CreateLibavXmaDecoder(const XmaStreamLayout& layout,
                                                  std::span<const uint8_t> data) {
  // Decode divides by the channel count, so zero must be turned away here.
  if (layout.streamCount == 0 || layout.streamCount > kXAudioMaxXmaStreams ||
      layout.channelCount == 0 || layout.channelCount > kXAudioMaxChannels ||
      layout.sampleRate == 0) {
    return nullptr;
  }
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_XMA2);
  if (codec == nullptr) {
    LOOM_LOG_ERROR("audio", "libavcodec has no XMA2 decoder; XMA voices stay silent");
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  context->sample_rate = static_cast<int>(layout.sampleRate);
  av_channel_layout_default(&context->ch_layout, static_cast<int>(layout.channelCount));
  // Two streams take 48 bytes, with their records at offsets 40 and 44.
  const size_t extradata_size = kExtradataHeadBytes + 4 * size_t{layout.streamCount};
  auto* extradata =
      static_cast<uint8_t*>(av_mallocz(extradata_size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (extradata == nullptr) {
    avcodec_free_context(&context);
    return nullptr;
  }
  extradata[0] = kExtradataVersion;
  extradata[1] = static_cast<uint8_t>(layout.streamCount);
  for (uint32_t i = 0; i < layout.streamCount; ++i) {
    extradata[kExtradataHeadBytes + 4 * i] = layout.streamChannels[i];
  }
  context->extradata = extradata;  // freed with the context
  context->extradata_size = static_cast<int>(extradata_size);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    LOOM_LOG_WARN("audio", "XMA decoder refused {} streams, {} channels at {} Hz",
                  layout.streamCount, layout.channelCount, layout.sampleRate);
    avcodec_free_context(&context);
    return nullptr;
  }
  auto decoder = std::make_unique<LibavXmaDecoder>(context, layout.channelCount, data);
  // From here the unique_ptr owns the context, so returning null frees it through the destructor;
  // the earlier exits have to free it by hand.
  if (!decoder->ready()) return nullptr;
  return decoder;
}

}  // namespace loom::audio
