/*
 * Rewrites a precompiled Lua 5.1 chunk from the layout its header declares into another byte order
 * and other field widths, without loading it into Lua. ConvertChunk checks both layouts and then
 * has a Walker pass once over the input, reading each field at one position and writing it at
 * another. Function calls itself for nested functions, and any failing step returns false all the
 * way up with the first error kept. The order of the copy calls is the file format itself: leaving
 * one out or swapping two of different sizes makes every later field be read from the wrong place.
 */
#include "game/script/chunk_converter.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "runtime/memory/endian.h"

namespace game {
namespace {

constexpr uint8_t kSignature[4] = {0x1B, 'L', 'u', 'a'};
// Four signature bytes, version, format, byte order, four field sizes and the integral-number
// flag.
constexpr size_t kChunkHeaderSize = 12;
// Bounds the recursion in Function, and so the stack that a deeply nested chunk can use. The main
// function has depth 0, so depth 200 is still accepted and 201 is refused.
constexpr int kMaxNesting = 200;
constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// Lua 5.1 constant tags.
constexpr uint8_t kTagNil = 0;
constexpr uint8_t kTagBoolean = 1;
constexpr uint8_t kTagNumber = 3;
constexpr uint8_t kTagString = 4;

// Good for a single Run, as the output position is not reset. It keeps references to the
// conversion and the output vector and a view of the input, so all three must outlive it.
class Walker {
 public:
  Walker(std::span<const uint8_t> in, ChunkFormat source, const ChunkConversion& conversion,
         std::vector<uint8_t>& out)
      : in_(in),
        source_(source),
        conversion_(conversion),
        out_(out),
        swap_in_(source.bigEndian != kHostBigEndian),
        swap_out_(conversion.target.bigEndian != kHostBigEndian) {}

  // The output is written at `written_` into a buffer grown ahead of it (twice the input holds
  // every widening the layouts allow) and cut to its length at the end, so a kept buffer is
  // reused without a reallocation or a per-field insert.
  bool Run() {
    // The source header is skipped, not copied: ReadChunkHeader has already taken its contents,
    // and WriteHeader makes a new one for the target.
    pos_ = kChunkHeaderSize;
    out_.resize(std::min(conversion_.maxOutput, 2 * in_.size() + kChunkHeaderSize));
    WriteHeader();
    const bool ok = Function(0);
    // The trim happens on failure too, so a failed conversion leaves the part written so far in
    // the output.
    out_.resize(written_);
    if (!ok) {
      return false;
    }
    // Bytes left over mean the chunk is malformed or was read out of step, so they are an error.
    if (pos_ != in_.size()) {
      return Fail(fmt::format("{} bytes after the main function", in_.size() - pos_));
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  // Keeps only the first message, the one nearest the cause, and always returns false so that a
  // caller can return its result directly.
  bool Fail(std::string_view text) {
    if (error_.empty()) {
      error_ = fmt::format("{} (at byte {})", text, pos_);
    }
    return false;
  }

  // Cannot wrap, because each read compares its size with this before it moves pos_.
  size_t Left() const { return in_.size() - pos_; }

  // Fields of 4 and 8 bytes, nearly all of them, are read as one word.
  bool ReadUnsigned(uint8_t size, uint64_t& value) {
    if (Left() < size) [[unlikely]] {
      return Fail("the chunk ends early");
    }
    const uint8_t* bytes = in_.data() + pos_;
    if (size == 4) {
      value = Load<uint32_t>(bytes, swap_in_);
    } else if (size == 8) {
      value = Load<uint64_t>(bytes, swap_in_);
    } else {
      value = 0;
      for (uint8_t i = 0; i < size; ++i) {
        // Takes the most significant byte first whatever the host's order: the little-endian bytes
        // 34 12 are visited as 12, 34 and give 0x1234.
        value = (value << 8) | bytes[source_.bigEndian ? i : size - 1 - i];
      }
    }
    pos_ += size;
    return true;
  }

  // Copied through memcpy because fields in a chunk follow one another without padding and may be
  // unaligned.
  template <typename T>
  static T Load(const uint8_t* bytes, bool swap) {
    T word;
    std::memcpy(&word, bytes, sizeof(T));
    return swap ? loom::memory::ByteSwap(word) : word;
  }

  template <typename T>
  static void Store(uint8_t* bytes, T word, bool swap) {
    if (swap) word = loom::memory::ByteSwap(word);
    std::memcpy(bytes, &word, sizeof(T));
  }

  // Room for `size` more output bytes at written_; false past the output bound.
  bool Reserve(size_t size) {
    if (written_ + size > conversion_.maxOutput) [[unlikely]] {
      return Fail("the converted chunk is too large");
    }
    if (written_ + size > out_.size()) {
      // At least doubles the buffer, up to the bound; the test above ensures that the bound itself
      // leaves enough room. Growing can move the storage, so a pointer into out_ must be taken
      // after Reserve, never kept across it.
      out_.resize(std::min(conversion_.maxOutput, std::max(2 * out_.size(), written_ + size)));
    }
    return true;
  }

  bool Put(const void* data, size_t size) {
    if (!Reserve(size)) return false;
    // Most fields are a few bytes, for which a call to memcpy costs more than the copy.
    if (size <= 8) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      for (size_t i = 0; i < size; ++i) out_[written_ + i] = bytes[i];
    } else {
      std::memcpy(out_.data() + written_, data, size);
    }
    written_ += size;
    return true;
  }

  bool WriteUnsigned(uint8_t size, uint64_t value) {
    // A value with bits above the field is refused, not cut: 0x100000000 shifted right by 32
    // leaves 1 and fails for 4 bytes. The size test comes first because shifting a 64-bit value by
    // 64 is undefined.
    if (size < 8 && (value >> (size * 8)) != 0) [[unlikely]] {
      return Fail(fmt::format("the value {} does not fit {} bytes", value, size));
    }
    // Written in place: fields are at most 8 bytes.
    if (!Reserve(size)) return false;
    uint8_t* bytes = out_.data() + written_;
    if (size == 4) {
      Store(bytes, static_cast<uint32_t>(value), swap_out_);
    } else if (size == 8) {
      Store(bytes, value, swap_out_);
    } else {
      for (uint8_t i = 0; i < size; ++i) {
        // Byte i counts from the least significant end, so a big-endian target stores it from the
        // back of the field.
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        bytes[conversion_.target.bigEndian ? size - 1 - i : i] = byte;
      }
    }
    written_ += size;
    return true;
  }

  // Signed ints keep their sign when the width changes.
  bool CopyInt(int64_t* value_out = nullptr) {
    // Every layout accepted has 4-byte ints: the word is copied, turned round where the byte
    // orders differ.
    if (source_.intSize == 4 && conversion_.target.intSize == 4) {
      if (Left() < 4) [[unlikely]] {
        return Fail("the chunk ends early");
      }
      if (!Reserve(4)) [[unlikely]] {
        return false;
      }
      const uint32_t word = Load<uint32_t>(in_.data() + pos_, swap_in_);
      Store(out_.data() + written_, word, swap_out_);
      pos_ += 4;
      written_ += 4;
      // The cast through int32_t restores the sign: 0xFFFFFFFF is handed out as -1, which
      // CopyCount then refuses.
      if (value_out != nullptr) *value_out = static_cast<int32_t>(word);
      return true;
    }
    uint64_t raw = 0;
    if (!ReadUnsigned(source_.intSize, raw)) {
      return false;
    }
    // Moves the field's sign bit to bit 63 and back down, which fills the upper bits with it. For
    // a 4-byte int the shift is 32, and 0xFFFFFFFF becomes -1.
    const int shift = 64 - 8 * source_.intSize;
    const int64_t value = static_cast<int64_t>(raw << shift) >> shift;
    if (value_out != nullptr) {
      *value_out = value;
    }
    const uint8_t size = conversion_.target.intSize;
    if (size < 8) {
      // For 4 bytes the limit is 2^31, which admits -2147483648 to 2147483647.
      const int64_t limit = int64_t{1} << (8 * size - 1);
      if (value < -limit || value >= limit) [[unlikely]] {
        return Fail(fmt::format("the int {} does not fit {} bytes", value, size));
      }
    }
    // Removes the sign bits above the target width; without this WriteUnsigned would refuse every
    // negative value in a narrower field.
    const uint64_t mask = size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
    return WriteUnsigned(size, static_cast<uint64_t>(value) & mask);
  }

  // A count of `itemSize`-byte-or-larger items: at most as many as the bytes left can hold.
  bool CopyCount(size_t minItemSize, int64_t& count) {
    if (!CopyInt(&count)) {
      return false;
    }
    // Stops a corrupt count before it drives a loop or a multiplication: with 40 bytes left and
    // items of at least 4 bytes, 10 is accepted and 11 is not.
    if (count < 0 || static_cast<uint64_t>(count) > Left() / minItemSize) [[unlikely]] {
      return Fail(fmt::format("a count of {} with {} bytes left", count, Left()));
    }
    return true;
  }

  // `count` 4-byte words (instructions, and line numbers, as ints are 4 bytes in every layout
  // accepted): copied whole, each reversed when the byte orders differ.
  bool CopyWords(int64_t count) {
    // Remembered as an index, not a pointer, since CopyBytes may reallocate the output.
    const size_t at = written_;
    if (!CopyBytes(4 * static_cast<size_t>(count))) {
      return false;
    }
    if (source_.bigEndian != conversion_.target.bigEndian) {
      // The words are reversed in the output, where they have just been copied. This depends only
      // on source and target differing, not on the host's order.
      for (uint8_t* word = out_.data() + at; word < out_.data() + written_; word += 4) {
        Store(word, Load<uint32_t>(word, true), false);
      }
    }
    return true;
  }

  bool CopyBytes(size_t size) {
    if (Left() < size) [[unlikely]] {
      return Fail("the chunk ends early");
    }
    if (!Put(in_.data() + pos_, size)) {
      return false;
    }
    pos_ += size;
    return true;
  }

  // A string is a length of size_t width followed by its bytes. Length 0 is Lua's absent string
  // and has no bytes after it, while an empty string has length 1 for its NUL.
  bool CopyString(const std::string* replacement = nullptr) {
    uint64_t length = 0;
    if (!ReadUnsigned(source_.sizeTSize, length)) {
      return false;
    }
    if (length > Left()) [[unlikely]] {
      return Fail(fmt::format("a string of {} bytes with {} bytes left", length, Left()));
    }
    if (replacement != nullptr) {
      // The old name's bytes are stepped over without being copied, so the next field is still
      // read from the right place.
      pos_ += length;
      // Lua stores strings with their terminating NUL counted.
      return WriteUnsigned(conversion_.target.sizeTSize, replacement->size() + 1) &&
             Put(replacement->c_str(), replacement->size() + 1);
    }
    return WriteUnsigned(conversion_.target.sizeTSize, length) && CopyBytes(length);
  }

  // Numbers may keep their width or grow from 4 to 8 bytes, which is exact because a double holds
  // every float value. Going from 8 to 4 could lose precision and is refused.
  bool CopyNumber() {
    uint64_t raw = 0;
    if (!ReadUnsigned(source_.numberSize, raw)) {
      return false;
    }
    double value = 0.0;
    if (source_.numberSize == 4) {
      value = std::bit_cast<float>(static_cast<uint32_t>(raw));
    } else {
      value = std::bit_cast<double>(raw);
    }
    if (conversion_.target.numberSize == 8) {
      return WriteUnsigned(8, std::bit_cast<uint64_t>(value));
    }
    if (source_.numberSize != 4) {
      return Fail("numbers cannot be narrowed to 4 bytes");
    }
    // The bits read are written again untouched, with no trip through double.
    return WriteUnsigned(4, raw);
  }

  // Copies one function with everything nested in it: source name, fixed fields, instructions,
  // constants, inner functions and debug information, in the order Lua 5.1 stores them.
  bool Function(int depth) {
    if (depth > kMaxNesting) {
      return Fail("functions nest too deeply");
    }
    // Only the main function's source name is replaced; nested functions keep the one they carry.
    if (depth == 0 && conversion_.mainSource) {
      if (!CopyString(&*conversion_.mainSource)) return false;
    } else if (!CopyString()) {
      return false;
    }
    // linedefined, lastlinedefined, then nups, numparams, is_vararg, maxstacksize.
    if (!CopyInt() || !CopyInt() || !CopyBytes(4)) {
      return false;
    }
    int64_t count = 0;
    if (!CopyCount(source_.instructionSize, count)) {
      return false;
    }
    if (!CopyWords(count)) {
      return false;
    }
    // A constant can be as small as its tag byte, as nil is, so one byte is the lower bound.
    if (!CopyCount(1, count)) {
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      if (!CopyBytes(1)) {
        return false;
      }
      // The tag is read back from the output, where CopyBytes has just put it as the last byte.
      const uint8_t tag = out_[written_ - 1];
      bool ok = true;
      switch (tag) {
        case kTagNil:
          break;
        case kTagBoolean:
          ok = CopyBytes(1);
          break;
        case kTagNumber:
          ok = CopyNumber();
          break;
        case kTagString:
          ok = CopyString();
          break;
        default:
          // The length of an unknown constant cannot be told, so the walk cannot step over it and
          // has to stop.
          return Fail(fmt::format("a constant of unknown type {}", tag));
      }
      if (!ok) {
        return false;
      }
    }
    // Nested functions: each is at least its header's bytes, so one byte bounds the count.
    if (!CopyCount(1, count)) {
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      if (!Function(depth + 1)) {
        return false;
      }
    }
    // Debug information: line numbers, locals (name, start, end), upvalue names.
    if (!CopyCount(source_.intSize, count)) {
      return false;
    }
    if (!CopyWords(count)) {
      return false;
    }
    // Each local begins with its name's length, so a field of size_t width is the least it can
    // take.
    if (!CopyCount(source_.sizeTSize, count)) {
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      if (!CopyString() || !CopyInt() || !CopyInt()) return false;
    }
    if (!CopyCount(source_.sizeTSize, count)) {
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      if (!CopyString()) return false;
    }
    return true;
  }

  // The byte-order flag is 1 for little-endian, and the last byte is 0 because numbers are
  // floating point.
  void WriteHeader() {
    const ChunkFormat& t = conversion_.target;
    const uint8_t header[kChunkHeaderSize] = {kSignature[0],
                                              kSignature[1],
                                              kSignature[2],
                                              kSignature[3],
                                              0x51,
                                              0,
                                              static_cast<uint8_t>(t.bigEndian ? 0 : 1),
                                              t.intSize,
                                              t.sizeTSize,
                                              t.instructionSize,
                                              t.numberSize,
                                              0};
    Put(header, kChunkHeaderSize);
  }

  std::span<const uint8_t> in_;
  ChunkFormat source_;
  const ChunkConversion& conversion_;
  std::vector<uint8_t>& out_;
  const bool swap_in_;   // the source's words are in the other byte order than the host's
  const bool swap_out_;  // and the target's
  // Only the bytes of out_ before this are real output; the vector is usually longer until Run
  // trims it.
  size_t written_ = 0;
  size_t pos_ = 0;
  std::string error_;
};

bool SizeSupported(uint8_t size) { return size == 4 || size == 8; }

}  // namespace

// The byte order, int and size_t come from this build, but the instruction and number sizes are
// fixed at 4 and 8. A Lua built with another number type would not match this description.
ChunkFormat HostChunkFormat() {
  ChunkFormat format;
  format.bigEndian = std::endian::native == std::endian::big;
  format.intSize = sizeof(int);
  format.sizeTSize = sizeof(size_t);
  format.instructionSize = 4;
  format.numberSize = 8;
  return format;
}

ChunkFormat ConsoleChunkFormat() {
  return ChunkFormat{
      .bigEndian = true, .intSize = 4, .sizeTSize = 4, .instructionSize = 4, .numberSize = 8};
}

// Looks at the first byte only, which is enough to tell a chunk from source text; ReadChunkHeader
// does the full check.
bool IsBinaryChunk(std::span<const uint8_t> chunk) {
  return !chunk.empty() && chunk[0] == kSignature[0];
}

// A chunk shorter than the header shows just the bytes it has: 1B 4C gives "unsupported chunk
// header [1B 4C]".
std::string ChunkHeaderText(std::span<const uint8_t> chunk) {
  std::string bytes;
  for (size_t i = 0; i < std::min(chunk.size(), kChunkHeaderSize); ++i) {
    bytes += fmt::format("{}{:02X}", i == 0 ? "" : " ", chunk[i]);
  }
  return fmt::format("unsupported chunk header [{}]", bytes);
}

std::optional<ChunkFormat> ReadChunkHeader(std::span<const uint8_t> chunk, std::string* error) {
  auto refuse = [&](std::string_view why) -> std::optional<ChunkFormat> {
    if (error != nullptr) {
      *error = fmt::format("{}: {}", ChunkHeaderText(chunk), why);
    }
    return std::nullopt;
  };
  // Comes first because the checks below index as far as byte 11.
  if (chunk.size() < kChunkHeaderSize) {
    return refuse("too short");
  }
  if (std::memcmp(chunk.data(), kSignature, 4) != 0 || chunk[4] != 0x51 || chunk[5] != 0) {
    return refuse("not a Lua 5.1 chunk");
  }
  if (chunk[6] > 1) {
    return refuse("unknown byte order");
  }
  if (chunk[11] != 0) {
    return refuse("integral numbers");
  }
  ChunkFormat format{.bigEndian = chunk[6] == 0,
                     .intSize = chunk[7],
                     .sizeTSize = chunk[8],
                     .instructionSize = chunk[9],
                     .numberSize = chunk[10]};
  // Ints and instructions must be 4 bytes because CopyWords copies line numbers and code as 4-byte
  // words; only size_t and number widths may vary.
  if (format.intSize != 4 || !SizeSupported(format.sizeTSize) || format.instructionSize != 4 ||
      !SizeSupported(format.numberSize)) {
    return refuse("unsupported sizes");
  }
  return format;
}

bool ConvertChunk(std::span<const uint8_t> chunk, const ChunkConversion& conversion,
                  std::vector<uint8_t>& out, std::string* error) {
  // Emptied before the header is checked, so a refused header leaves no stale output. The input
  // must not be a view of this same vector.
  out.clear();
  const std::optional<ChunkFormat> source = ReadChunkHeader(chunk, error);
  if (!source) {
    return false;
  }
  const ChunkFormat& t = conversion.target;
  // The target gets the same limits as the source, since the walker relies on them on both sides.
  if (t.intSize != 4 || !SizeSupported(t.sizeTSize) || t.instructionSize != 4 ||
      !SizeSupported(t.numberSize)) {
    if (error != nullptr) *error = "unsupported target layout";
    return false;
  }
  Walker walker(chunk, *source, conversion, out);
  if (!walker.Run()) {
    if (error != nullptr) *error = walker.error();
    return false;
  }
  return true;
}

}  // namespace game
