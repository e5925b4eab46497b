// game/audio/wave_file.h: the reader of the game's RIFF/WAVE sound files. Sound effects hold
// 16-bit PCM or XMA, songs XMA (or, in the built-in data, PCM). Each chunk is found by its own
// walk of the chunk headers from the first chunk inside "RIFF"; the first chunk with the id wins.
// Sizes are taken as the file gives them: no pad byte is skipped after an odd-sized chunk, as
// the game's files never have one. The reader keeps no state between files and lives on its
// caller's stack.
//
// Results are status words: 0 success, kWaveEndOfFile when a chunk is not in the file,
// kWaveNotFound for a form that is not "WAVE" (and every failure of OpenXma), and the file calls'
// own failures. Where the file and its headers disagree the file wins: a walk stops at the end of
// the file, a chunk claims no more bytes than the file holds after its header, and an "XMA2"
// chunk too short for the fields the game reads counts as absent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "game/foundation/game_files.h"
#include "runtime/audio/xaudio.h"

namespace game {

inline constexpr int32_t kWaveEndOfFile = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kWaveNotFound = static_cast<int32_t>(0x80070002u);
inline constexpr int32_t kWaveReadFault = static_cast<int32_t>(0x8007001Eu);
inline constexpr int32_t kWaveSeekFault = static_cast<int32_t>(0x80070019u);

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatXma = 0x0165;
inline constexpr uint16_t kWaveFormatFloat = 3;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr uint32_t kXma2ChunkCopySize = 36;  // what a sound and a song keep of "XMA2"
inline constexpr uint32_t kXmaMaxStreams = 6;

// A chunk id: its four characters in file order, the first in the high byte.
constexpr uint32_t ChunkId(const char (&text)[5]) {
  return (uint32_t{static_cast<uint8_t>(text[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(text[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(text[2])} << 8) | uint32_t{static_cast<uint8_t>(text[3])};
}

struct WaveChunk {
  uint32_t id = 0;
  const WaveChunk* parent = nullptr;
  uint64_t dataOffset = 0;  // file position of the first data byte
  uint32_t dataSize = 0;    // the header's size, cut to what the file holds
  uint32_t flags = 0;       // bit 0: found
};

// The extensible wave format, in native values; a shorter "fmt " chunk leaves the rest zero.
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extensionSize = 0;
  uint16_t validBitsPerSample = 0;
  uint32_t channelMask = 0;
  uint32_t subFormatData1 = 0;
  uint16_t subFormatData2 = 0;
  uint16_t subFormatData3 = 0;
  std::array<uint8_t, 8> subFormatData4{};
};
inline constexpr uint32_t kWaveFormatSize = 40;

// Integer PCM: the plain tag, or the extensible one whose sub-format is PCM's.
bool IsPcmFormat(const WaveFormat& format);

// The output an XMA voice gets when the game routes it nowhere in particular: the master.
const loom::audio::XAudioVoiceOutput& DefaultVoiceOutput();

class WaveFile {
 public:
  WaveFile() = default;
  ~WaveFile() { Close(); }
  WaveFile(const WaveFile&) = delete;
  WaveFile& operator=(const WaveFile&) = delete;

  // A PCM (or other plain) wave file: "RIFF", "fmt " and "data" must be there.
  int32_t Open(std::string_view path);
  // An XMA file: also "seek"; "XMA2" when present. Any failure is kWaveNotFound. `overlapped`
  // asks for a handle for overlapped reads, which this file system does not distinguish.
  int32_t OpenXma(std::string_view path, bool overlapped);
  // The "fmt " chunk, at most its first 40 bytes, in native values.
  int32_t GetFormat(WaveFormat* format);
  // Sample bytes from `position` in the data; a request past the data's end is cut to it (and
  // `read`, when given, gets the cut size). 16-bit PCM comes out in console (big-endian) order.
  int32_t ReadPcmSamples(uint32_t position, void* buffer, uint32_t size, uint32_t* read);
  // The same, the bytes as stored.
  int32_t ReadSamples(uint32_t position, void* buffer, uint32_t size, uint32_t* read);
  // The XMA voice description. A format that is not XMA, has no stream or more than six, or whose
  // "fmt " chunk is too short for its streams is a damaged disc (unsupported format).
  void GetXmaVoiceInit(loom::audio::XAudioSourceVoiceInit* init) const;
  // Whether GetXmaVoiceInit takes the format: XMA, one to six streams, all of them in the chunk.
  bool HasXmaVoiceFormat() const;
  // The first loop of a "smpl" chunk as the frames [start, end); kWaveEndOfFile when the file
  // has no such chunk or it holds no loop. Songs in PCM carry their loop there.
  int32_t ReadSampleLoop(uint32_t* start, uint32_t* end);
  void Close();

  bool isOpen() const { return file_ != nullptr; }
  const WaveChunk& dataChunk() const { return data_; }
  // The "XMA2" chunk as stored; empty when absent.
  const std::vector<uint8_t>& xma2() const { return xma2_buffer_; }
  const std::vector<uint8_t>& xmaFormat() const { return format_buffer_; }

 private:
  int32_t OpenFile(std::string_view path);
  int32_t FindChunk(WaveChunk& chunk);
  int32_t ReadAt(const WaveChunk& chunk, uint32_t offset, void* buffer, uint32_t size);
  int32_t ReadData(uint32_t position, void* buffer, uint32_t* size);
  // The XMA format in place: its header fields and those of every stream the buffer holds.
  void SwapFormat();
  int32_t CheckWave();

  std::unique_ptr<GameFile> file_;
  uint64_t file_size_ = 0;
  WaveChunk riff_;
  WaveChunk fmt_;
  WaveChunk data_;
  WaveChunk seek_;
  WaveChunk xma2_;
  std::vector<uint8_t> format_buffer_;
  std::vector<uint8_t> xma2_buffer_;
  std::vector<uint8_t> seek_buffer_;
};

}  // namespace game
