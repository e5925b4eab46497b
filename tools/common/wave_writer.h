// tools/common/wave_writer.h: RIFF/WAVE files as the game's sound reader takes them: 16-bit PCM
// with an optional "smpl" loop, and the XMA layout ("fmt " with its stream records, "seek",
// "XMA2", "data") around data bytes supplied by the caller. make_gamedata writes the built-in
// sounds and songs with them and the tests build their fixtures with them. Includes nothing of
// game/.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

class RiffBuilder {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void BE32(uint32_t v) {
    U8(static_cast<uint8_t>(v >> 24));
    U8(static_cast<uint8_t>(v >> 16));
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void Id(std::string_view id) {
    for (char c : id.substr(0, 4)) U8(static_cast<uint8_t>(c));
  }
  void Bytes(const std::vector<uint8_t>& data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  // A chunk whose size field says `size`, or, when not given, the bytes that `fill` writes.
  template <typename Fill>
  void Chunk(std::string_view id, Fill fill, std::optional<uint32_t> size = std::nullopt) {
    Id(id);
    const size_t size_at = bytes_.size();
    U32(0);
    const size_t start = bytes_.size();
    fill(*this);
    const auto written = static_cast<uint32_t>(bytes_.size() - start);
    const uint32_t field = size.value_or(written);
    for (int i = 0; i < 4; ++i) bytes_[size_at + i] = static_cast<uint8_t>(field >> (8 * i));
  }
  // The outer "RIFF" header and "WAVE" around what has been written.
  std::vector<uint8_t> Finish(std::string_view form = "WAVE") const {
    RiffBuilder out;
    out.Id("RIFF");
    out.U32(static_cast<uint32_t>(bytes_.size() + 4));
    out.Id(form);
    out.Bytes(bytes_);
    return out.bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The "fmt " body of 16-bit PCM, `extended` as the 40-byte extensible form.
inline void PcmFormatBody(RiffBuilder& b, uint16_t channels, uint32_t rate, bool extended = false) {
  b.U16(1);
  b.U16(channels);
  b.U32(rate);
  b.U32(rate * channels * 2);
  b.U16(static_cast<uint16_t>(channels * 2));
  b.U16(16);
  if (!extended) return;
  b.U16(22);
  b.U16(16);
  b.U32(channels == 1 ? 0x4u : 0x3u);
  b.U32(1);
  b.U16(0);
  b.U16(0x10);
  for (uint8_t v : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) b.U8(v);
}

// A "smpl" body with one loop over the frames [start, end).
inline void SampleLoopBody(RiffBuilder& b, uint32_t rate, uint32_t start, uint32_t end) {
  for (uint32_t v : {0u, 0u, 1000000000u / rate, 60u, 0u, 0u, 0u, 1u, 0u}) b.U32(v);
  for (uint32_t v : {0u, 0u, start, end - 1, 0u, 0u}) b.U32(v);
}

// Interleaved samples in file order.
inline std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s)));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return bytes;
}

// A 16-bit PCM wave file; with a loop, a "smpl" chunk after the data.
inline std::vector<uint8_t> WritePcmWave(uint16_t channels, uint32_t rate,
                                         const std::vector<int16_t>& samples,
                                         std::optional<std::pair<uint32_t, uint32_t>> loop = {}) {
  RiffBuilder b;
  b.Chunk("fmt ", [&](RiffBuilder& c) { PcmFormatBody(c, channels, rate); });
  const std::vector<uint8_t> data = PcmBytes(samples);
  b.Chunk("data", [&](RiffBuilder& c) { c.Bytes(data); });
  if (loop)
    b.Chunk("smpl", [&](RiffBuilder& c) { SampleLoopBody(c, rate, loop->first, loop->second); });
  return b.Finish();
}

// A wave file of any integer or float form around `data` as given: `tag` 0xFFFE writes the
// extensible header, whose sub-format is `subFormat` (1 PCM, 3 float) in the standard identifier.
inline std::vector<uint8_t> WriteWaveOfForm(uint16_t tag, uint16_t channels, uint32_t rate,
                                            uint16_t bits, const std::vector<uint8_t>& data,
                                            uint16_t subFormat = 1) {
  RiffBuilder b;
  b.Chunk("fmt ", [&](RiffBuilder& c) {
    const auto align = static_cast<uint16_t>(channels * (bits / 8));
    c.U16(tag);
    c.U16(channels);
    c.U32(rate);
    c.U32(rate * align);
    c.U16(align);
    c.U16(bits);
    if (tag != 0xFFFE) return;
    c.U16(22);
    c.U16(bits);
    c.U32(channels == 1 ? 0x4u : 0x3u);
    c.U32(subFormat);
    c.U16(0);
    c.U16(0x10);
    for (uint8_t v : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) c.U8(v);
  });
  b.Chunk("data", [&](RiffBuilder& c) { c.Bytes(data); });
  return b.Finish();
}

struct XmaWaveStream {
  uint32_t rate = 48000;
  uint8_t channels = 2;
};

struct XmaWave {
  std::vector<XmaWaveStream> streams{{}};
  uint8_t loopCount = 0;
  uint32_t loopBegin = 0;
  uint32_t loopEnd = 0;
  uint32_t samples = 0;  // the song's length in samples
  std::vector<uint8_t> data;
  bool withXma2 = true;
  bool withSeek = true;
};

inline void XmaFormatBody(RiffBuilder& b, const XmaWave& wave) {
  b.U16(0x0165);
  b.U16(16);
  b.U16(0);
  b.U16(0);
  b.U16(static_cast<uint16_t>(wave.streams.size()));
  b.U8(wave.loopCount);
  b.U8(3);
  for (const XmaWaveStream& stream : wave.streams) {
    b.U32(stream.rate * stream.channels * 2);
    b.U32(stream.rate);
    b.U32(wave.loopBegin);
    b.U32(wave.loopEnd);
    b.U8(0);
    b.U8(stream.channels);
    b.U16(stream.channels == 1 ? 0x4 : 0x3);
  }
}

// The "XMA2" chunk's 36-byte head, big-endian in the file.
inline void Xma2Body(RiffBuilder& b, const XmaWave& wave) {
  b.U8(4);
  b.U8(static_cast<uint8_t>(wave.streams.size()));
  b.U8(0);
  b.U8(wave.loopCount);
  b.BE32(wave.loopBegin);
  b.BE32(wave.loopEnd);
  b.BE32(wave.streams.front().rate);
  b.BE32(0);
  b.BE32(0);
  b.BE32(wave.samples);
  b.BE32(0);
  b.BE32(0);
}

inline std::vector<uint8_t> WriteXmaWave(const XmaWave& wave) {
  RiffBuilder b;
  b.Chunk("fmt ", [&](RiffBuilder& c) { XmaFormatBody(c, wave); });
  if (wave.withSeek) {
    b.Chunk("seek", [&](RiffBuilder& c) { c.BE32(static_cast<uint32_t>(wave.data.size())); });
  }
  if (wave.withXma2) b.Chunk("XMA2", [&](RiffBuilder& c) { Xma2Body(c, wave); });
  b.Chunk("data", [&](RiffBuilder& c) { c.Bytes(wave.data); });
  return b.Finish();
}

}  // namespace tools
