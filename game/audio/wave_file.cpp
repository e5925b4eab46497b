/*
 * Finds the chunks of a RIFF file by walking their headers, then reads format and samples through
 * the recorded positions, cut to what the file holds. Open records positions only; OpenXma also
 * loads the format, seek and XMA2 chunks into memory and turns the format's fields big-endian in
 * place, the order in which the XMA voice methods read them. GetFormat goes back to the file and
 * reads little-endian, whichever call opened it. Either open call closes the previous file first
 * and must succeed before anything else is asked for.
 */
#include "game/audio/wave_file.h"

#include <algorithm>
#include <cstring>

#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

constexpr uint32_t kRiffId = ChunkId("RIFF");
constexpr uint32_t kWaveId = ChunkId("WAVE");
constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint32_t kXmaFormatHeaderSize = 12;
constexpr uint32_t kXmaStreamRecordSize = 20;

// A field that does not fit is left alone, so SwapFormat can run over a short chunk.
void SwapBytes16(std::vector<uint8_t>& buffer, size_t offset) {
  if (offset + 2 <= buffer.size()) std::swap(buffer[offset], buffer[offset + 1]);
}

void SwapBytes32(std::vector<uint8_t>& buffer, size_t offset) {
  if (offset + 4 > buffer.size()) return;
  std::swap(buffer[offset], buffer[offset + 3]);
  std::swap(buffer[offset + 1], buffer[offset + 2]);
}

}  // namespace

// The object is static because GetXmaVoiceInit hands out its address, which must outlive that
// call.
const loom::audio::XAudioVoiceOutput& DefaultVoiceOutput() {
  static const loom::audio::XAudioVoiceOutput output{};
  return output;
}

// The chunk records keep their old values; reads through them fail afterwards because ReadAt tests
// file_ first.
void WaveFile::Close() {
  file_.reset();
  file_size_ = 0;
  format_buffer_.clear();
  xma2_buffer_.clear();
  seek_buffer_.clear();
}

int32_t WaveFile::OpenFile(std::string_view path) {
  file_ = GameFiles().Open(path, FileOpenMode::kRead);
  if (!file_) return kWaveNotFound;
  file_size_ = file_->Size();
  return 0;
}

// Each search starts again at the parent's first child, so the order of the chunks in the file
// does not matter. The parent must have been found already, since its dataOffset is the starting
// point.
int32_t WaveFile::FindChunk(WaveChunk& chunk) {
  uint64_t position = 0;
  if (chunk.parent != nullptr) {
    // RIFF data begins with the four-byte form type. With RIFF at 0 its data is at 8 and the first
    // child header at 12.
    position = chunk.parent->dataOffset + (chunk.parent->id == kRiffId ? 4 : 0);
  }
  for (;;) {
    // The walk ends with the file: a header that does not fit whole is not a chunk.
    if (position + kChunkHeaderSize > file_size_) return kWaveEndOfFile;
    if (!file_->Seek(position)) return kWaveSeekFault;
    uint8_t header[kChunkHeaderSize];
    uint32_t read = 0;
    if (!file_->Read(header, kChunkHeaderSize, &read)) return kWaveReadFault;
    if (read < kChunkHeaderSize) return kWaveEndOfFile;
    const uint32_t size = loom::memory::ReadLE32(header + 4);
    if (loom::memory::ReadBE32(header) == chunk.id) {
      // The header was found to fit, so the subtraction below cannot go negative. Data at 44 in a
      // 100-byte file is cut to 56 bytes, whatever larger size the header claims.
      chunk.dataOffset = position + kChunkHeaderSize;
      chunk.dataSize =
          static_cast<uint32_t>(std::min<uint64_t>(size, file_size_ - chunk.dataOffset));
      chunk.flags |= 1;
      return 0;
    }
    // The 64-bit sum cannot wrap on a huge size, and even an empty chunk moves the walk on by 8
    // bytes, so the loop ends.
    position += uint64_t{kChunkHeaderSize} + size;
  }
}

// The offset and size are not compared with the chunk's size here; callers cut their requests
// beforehand.
int32_t WaveFile::ReadAt(const WaveChunk& chunk, uint32_t offset, void* buffer, uint32_t size) {
  if (!file_) return kWaveNotFound;
  if (size == 0) return 0;  // an empty chunk: its buffer may be no memory at all
  if (!file_->Seek(chunk.dataOffset + offset)) return kWaveSeekFault;
  uint32_t read = 0;
  if (!file_->Read(buffer, size, &read)) return kWaveReadFault;
  // A short read is not an error here; what it did not deliver reads as zero.
  std::memset(static_cast<uint8_t*>(buffer) + read, 0, size - std::min(read, size));
  return 0;
}

int32_t WaveFile::CheckWave() {
  uint8_t form[4];
  if (const int32_t status = ReadAt(riff_, 0, form, sizeof(form)); status != 0) return status;
  return loom::memory::ReadBE32(form) == kWaveId ? 0 : kWaveNotFound;
}

int32_t WaveFile::Open(std::string_view path) {
  Close();
  if (const int32_t status = OpenFile(path); status != 0) return status;
  riff_ = {kRiffId, nullptr};
  fmt_ = {ChunkId("fmt "), &riff_};
  data_ = {ChunkId("data"), &riff_};
  // RIFF comes first because the other two searches start from its position. A failure leaves the
  // file open, so the status tells success, not isOpen().
  for (WaveChunk* chunk : {&riff_, &fmt_, &data_}) {
    if (const int32_t status = FindChunk(*chunk); status != 0) return status;
  }
  return CheckWave();
}

int32_t WaveFile::OpenXma(std::string_view path, bool /*overlapped*/) {
  Close();
  if (const int32_t status = OpenFile(path); status != 0) return status;
  riff_ = {kRiffId, nullptr};
  fmt_ = {ChunkId("fmt "), &riff_};
  data_ = {ChunkId("data"), &riff_};
  seek_ = {ChunkId("seek"), &riff_};
  xma2_ = {ChunkId("XMA2"), &riff_};
  // The first failure skips the remaining steps and is kept in status. The seek chunk is required
  // here.
  int32_t status = FindChunk(riff_);
  if (status == 0) status = FindChunk(fmt_);
  if (status == 0) status = FindChunk(data_);
  if (status == 0) status = FindChunk(seek_);
  if (status == 0) {
    format_buffer_.assign(fmt_.dataSize, 0);
    status = ReadAt(fmt_, 0, format_buffer_.data(), fmt_.dataSize);
    if (status == 0) {
      SwapFormat();
      seek_buffer_.assign(seek_.dataSize, 0);
      status = ReadAt(seek_, 0, seek_buffer_.data(), seek_.dataSize);
    }
  }
  // Loop points, rate and length are read from the first 36 bytes: a shorter chunk is no chunk.
  if (FindChunk(xma2_) == 0 && xma2_.dataSize >= kXma2ChunkCopySize) {
    // An absent chunk leaves status alone, but a failed read of one that is present fails the
    // whole open. The bytes stay in file order.
    xma2_buffer_.assign(xma2_.dataSize, 0);
    if (status == 0) status = ReadAt(xma2_, 0, xma2_buffer_.data(), xma2_.dataSize);
  }
  if (status != 0) return kWaveNotFound;
  return CheckWave();
}

// Runs once, straight after the chunk is loaded; a second run would undo the swaps.
void WaveFile::SwapFormat() {
  for (size_t offset : {0u, 2u, 4u, 6u, 8u}) SwapBytes16(format_buffer_, offset);
  if (format_buffer_.size() < kXmaFormatHeaderSize) return;
  // The stream count is read big-endian because the loop above has just swapped it. It is capped
  // by the whole records held: 52 bytes hold (52 - 12) / 20 = 2 streams.
  const size_t held = (format_buffer_.size() - kXmaFormatHeaderSize) / kXmaStreamRecordSize;
  const size_t streams = std::min<size_t>(loom::memory::ReadBE16(format_buffer_.data() + 8), held);
  for (size_t i = 0; i < streams; ++i) {
    const size_t record = kXmaFormatHeaderSize + kXmaStreamRecordSize * i;
    // Bytes 16 and 17 of a record are not swapped; GetXmaVoiceInit reads 17 as a single-byte
    // channel count.
    for (size_t field : {0u, 4u, 8u, 12u}) SwapBytes32(format_buffer_, record + field);
    SwapBytes16(format_buffer_, record + 18);
  }
}

bool IsPcmFormat(const WaveFormat& format) {
  constexpr std::array<uint8_t, 8> kGuidTail = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (format.formatTag == kWaveFormatPcm) return true;
  // The 22 extension bytes are the valid bits (2), the channel mask (4) and the sub-format (16);
  // with fewer, the sub-format would not be complete.
  return format.formatTag == kWaveFormatExtensible && format.extensionSize >= 22 &&
         format.subFormatData1 == kWaveFormatPcm && format.subFormatData2 == 0 &&
         format.subFormatData3 == 0x10 && format.subFormatData4 == kGuidTail;
}

int32_t WaveFile::GetFormat(WaveFormat* format) {
  if ((fmt_.flags & 1) == 0) return kWaveNotFound;
  // Zeroed so that fields beyond a short chunk read as zero: a 16-byte chunk gives extensionSize
  // 0. On failure the caller's format is left untouched.
  uint8_t raw[kWaveFormatSize] = {};
  const uint32_t size = std::min(fmt_.dataSize, kWaveFormatSize);
  if (const int32_t status = ReadAt(fmt_, 0, raw, size); status != 0) return status;
  format->formatTag = loom::memory::ReadLE16(raw + 0);
  format->channels = loom::memory::ReadLE16(raw + 2);
  format->samplesPerSecond = loom::memory::ReadLE32(raw + 4);
  format->averageBytesPerSecond = loom::memory::ReadLE32(raw + 8);
  format->blockAlign = loom::memory::ReadLE16(raw + 12);
  format->bitsPerSample = loom::memory::ReadLE16(raw + 14);
  format->extensionSize = loom::memory::ReadLE16(raw + 16);
  format->validBitsPerSample = loom::memory::ReadLE16(raw + 18);
  format->channelMask = loom::memory::ReadLE32(raw + 20);
  format->subFormatData1 = loom::memory::ReadLE32(raw + 24);
  format->subFormatData2 = loom::memory::ReadLE16(raw + 28);
  format->subFormatData3 = loom::memory::ReadLE16(raw + 30);
  std::memcpy(format->subFormatData4.data(), raw + 32, 8);
  return 0;
}

// The size is cut in place, and a position at or past the end gives 0 with success. With 1000 data
// bytes, asking for 200 at 900 gives 100.
int32_t WaveFile::ReadData(uint32_t position, void* buffer, uint32_t* size) {
  *size = position >= data_.dataSize ? 0 : std::min(*size, data_.dataSize - position);
  return *size == 0 ? 0 : ReadAt(data_, position, buffer, *size);
}

int32_t WaveFile::ReadPcmSamples(uint32_t position, void* buffer, uint32_t size, uint32_t* read) {
  WaveFormat format;
  // If the format cannot be read it stays zeroed, does not count as PCM, and the bytes go out
  // unswapped.
  GetFormat(&format);
  const int32_t status = ReadData(position, buffer, &size);
  if (IsPcmFormat(format) && format.bitsPerSample == 16) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Runs over the cut size and leaves an odd last byte as it is. The position must be even, or
    // the pairs would straddle two samples.
    for (uint32_t i = 0; i + 1 < size; i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
  if (read != nullptr) *read = size;
  return status;
}

int32_t WaveFile::ReadSamples(uint32_t position, void* buffer, uint32_t size, uint32_t* read) {
  const int32_t status = ReadData(position, buffer, &size);
  // The cut size is reported even when the read failed, so the status has to be looked at first.
  if (read != nullptr) *read = size;
  return status;
}

// Needs the RIFF position from an earlier open. The loop count is at byte 28 and the first loop
// record at 36, with its start at 44 and last frame at 48; a stored 100 to 199 comes out as 100
// and 200. On failure neither output is written.
int32_t WaveFile::ReadSampleLoop(uint32_t* start, uint32_t* end) {
  constexpr uint32_t kHeaderSize = 36;
  constexpr uint32_t kLoopSize = 24;
  WaveChunk sampler{ChunkId("smpl"), &riff_};
  if (const int32_t status = FindChunk(sampler); status != 0) return status;
  if (sampler.dataSize < kHeaderSize + kLoopSize) return kWaveEndOfFile;
  uint8_t bytes[kHeaderSize + kLoopSize];
  if (const int32_t status = ReadAt(sampler, 0, bytes, sizeof(bytes)); status != 0) return status;
  if (loom::memory::ReadLE32(bytes + 28) == 0) return kWaveEndOfFile;
  // The chunk names the loop's last frame; the region ends after it.
  *start = loom::memory::ReadLE32(bytes + kHeaderSize + 8);
  *end = loom::memory::ReadLE32(bytes + kHeaderSize + 12) + 1;
  return 0;
}

// Depends on SwapFormat having run, and is false after Open, which leaves the format buffer empty.
// Two streams need 12 + 2 * 20 = 52 bytes.
bool WaveFile::HasXmaVoiceFormat() const {
  const std::vector<uint8_t>& format = format_buffer_;
  if (format.size() < kXmaFormatHeaderSize) return false;
  const uint32_t streams = loom::memory::ReadBE16(format.data() + 8);
  return loom::memory::ReadBE16(format.data()) == kWaveFormatXma && streams >= 1 &&
         streams <= kXmaMaxStreams &&
         format.size() >= kXmaFormatHeaderSize + kXmaStreamRecordSize * streams;
}

void WaveFile::GetXmaVoiceInit(loom::audio::XAudioSourceVoiceInit* init) const {
  // This check is what bounds the loop below to six records, all inside the buffer.
  if (!HasXmaVoiceFormat()) ReportDiscError(md::Data().kUnsupportedSoundFormatMessage);
  const std::vector<uint8_t>& format = format_buffer_;
  const uint32_t streams = loom::memory::ReadBE16(format.data() + 8);
  *init = loom::audio::XAudioSourceVoiceInit{};
  init->format = loom::audio::kXAudioFormatXma;
  // This is the number of streams; each stream's own channels go into its entry.
  init->channelCount = static_cast<uint8_t>(streams);
  for (uint32_t i = 0; i < streams; ++i) {
    const uint8_t* record = format.data() + kXmaFormatHeaderSize + kXmaStreamRecordSize * i;
    init->streams[i].sampleRate = loom::memory::ReadBE32(record + 4);
    init->streams[i].channelCount = record[17];
  }
  init->at59 = 1;
  init->output = &DefaultVoiceOutput();
}

}  // namespace game
