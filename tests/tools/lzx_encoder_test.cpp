// The LZX encoder against the loader's decoder: what it writes decodes to what it was given,
// whichever of its paths the data takes.
#include "tools/common/lzx_encoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/xex/lzx_decoder.h"

namespace tools {
namespace {

using loom::xex::kLzxFrameSize;

// A linear congruential generator whose 32-bit arithmetic wraps, so a seed gives the same bytes on
// each run. The bytes come from bits 23 to 30, because the low bits of such a generator repeat
// after short periods and would hand the encoder matches to find.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  return bytes;
}

// The input is a function, so the large inputs are built when their case runs and not while the
// table is initialised. The second function checks the statistics, which show that the data took
// the path it was made for; a correct round trip alone would not tell.
struct EncoderCase {
  const char* name;
  int windowBits;
  std::function<std::vector<uint8_t>()> data;
  std::function<void(const LzxEncodeStats&)> expect;
};
void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

class LzxEncoderRoundTrip : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(LzxEncoderRoundTrip, DecodesToTheInput) {
  const EncoderCase& c = GetParam();
  const std::vector<uint8_t> data = c.data();
  LzxEncodeStats stats;
  const std::vector<std::vector<uint8_t>> frames = LzxCompressFrames(data, c.windowBits, &stats);
  // Rounds up, so a short last frame counts: 5 * kLzxFrameSize + 8 bytes need six frames.
  ASSERT_EQ(frames.size(), (data.size() + kLzxFrameSize - 1) / kLzxFrameSize);
  std::vector<uint8_t> stream;
  for (const std::vector<uint8_t>& frame : frames) {
    EXPECT_LE(frame.size(), 0xFFFFu);
    EXPECT_EQ(frame.size() % 2, 0u);  // every frame ends on a word
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  // The fill is not zero, so output the decoder leaves unwritten cannot pass for the zeros of
  // ZerosAcrossFrames.
  std::vector<uint8_t> decoded(data.size(), 0xCD);
  size_t failedFrame = 0;
  ASSERT_EQ(loom::xex::DecodeLzxFrames(c.windowBits, stream, decoded, failedFrame),
            loom::xex::LzxResult::kDecoded)
      << "frame " << failedFrame;
  EXPECT_TRUE(decoded == data);
  EXPECT_EQ(stats.verbatimFrames + stats.uncompressedFrames, frames.size());
  // For 15 bits the limit is 32768 - 3 = 32765.
  EXPECT_LE(stats.longestOffset, (1u << c.windowBits) - 3);
  c.expect(stats);
}

// Text-like data: phrases from a small vocabulary, so literals, short and long matches and the
// repeated offsets all occur.
std::vector<uint8_t> Phrases(size_t size) {
  const std::vector<std::string> words = {"fuse ",    "shell ", "burst ",  "comet ", "spark ",
                                          "crackle ", "peony ", "willow ", "\n"};
  std::vector<uint8_t> bytes;
  uint32_t seed = 7;
  while (bytes.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const std::string& word = words[(seed >> 16) % words.size()];
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  // The last word may overshoot, so the text is cut to the exact size, perhaps inside a word. The
  // seed is fixed, so a shorter text is the beginning of a longer one.
  bytes.resize(size);
  return bytes;
}

const EncoderCase kEncoderCases[] = {
    {"OneByte", 15, [] { return std::vector<uint8_t>{0x42}; },
     [](const LzxEncodeStats& s) { EXPECT_EQ(s.matches, 0u); }},
    {"ZerosAcrossFrames", 16, [] { return std::vector<uint8_t>(5 * kLzxFrameSize + 8, 0); },
     [](const LzxEncodeStats& s) {
       EXPECT_EQ(s.verbatimFrames, 5u);  // the 8-byte tail is cheaper stored than with trees
       EXPECT_EQ(s.verbatimBlocks, 1u);  // one block runs across the five frames
       EXPECT_GT(s.repeatMatches, 0u);
     }},
    {"PhrasesWithAnOddTail", 17, [] { return Phrases(3 * kLzxFrameSize + 12345); },
     [](const LzxEncodeStats& s) {
       EXPECT_EQ(s.uncompressedFrames, 0u);
       EXPECT_GT(s.matches, 1000u);
       EXPECT_GT(s.repeatMatches, 0u);
     }},
    {"NoiseIsStored", 15, [] { return Noise(2 * kLzxFrameSize + 1001, 3); },
     [](const LzxEncodeStats& s) { EXPECT_EQ(s.uncompressedFrames, 3u); }},
    {"NoiseThenItsCopyFromTheFrameBefore", 15,
     [] {
       std::vector<uint8_t> bytes = Noise(20000, 5);
       const std::vector<uint8_t> copy = bytes;
       bytes.resize(kLzxFrameSize + 4000, 0x11);
       bytes.insert(bytes.end(), copy.begin(), copy.end());
       return bytes;
     },
     [](const LzxEncodeStats& s) {
       EXPECT_GT(s.matchesIntoEarlierFrames, 0u);
       EXPECT_GT(s.longestOffset, 30000u);
     }},
    {"StoredFramesBetweenVerbatimFramesKeepTheTreesAndOffsets", 16,
     [] {
       // LZX writes a block's tree lengths as differences from the block before, so the second
       // verbatim block decodes correctly only if encoder and decoder agree on the trees that
       // outlive the stored frame.
       std::vector<uint8_t> bytes = Phrases(kLzxFrameSize);
       const std::vector<uint8_t> noise = Noise(kLzxFrameSize, 9);
       bytes.insert(bytes.end(), noise.begin(), noise.end());
       const std::vector<uint8_t> more = Phrases(2 * kLzxFrameSize);
       bytes.insert(bytes.end(), more.begin(), more.end());
       return bytes;
     },
     [](const LzxEncodeStats& s) {
       EXPECT_EQ(s.uncompressedFrames, 1u);
       EXPECT_EQ(s.verbatimFrames, 3u);
       EXPECT_EQ(s.verbatimBlocks, 2u);  // the stored frame ends the first block
     }},
    {"TheLargestWindow", 21,
     [] {
       // The repeat lies 0x180000 - 0x1000 = 0x17F000 bytes after its source, further than a
       // 20-bit window's 0x100000, so the offset expected below needs 21 bits.
       std::vector<uint8_t> bytes = Noise(0x180000, 11);
       bytes.insert(bytes.end(), bytes.begin() + 0x1000, bytes.begin() + 0x41000);
       return bytes;
     },
     [](const LzxEncodeStats& s) { EXPECT_GE(s.longestOffset, 0x17F000u); }},
    {"TheSmallestWindowMissesWhatLiesFurther", 15,
     [] {
       // The repeat lies 0x10000 bytes after its source, twice the 0x8000 of a 15-bit window, so
       // the encoder cannot reach it and has to store the frames as noise.
       std::vector<uint8_t> bytes = Noise(0x10000, 13);
       bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 0x8000);
       return bytes;
     },
     [](const LzxEncodeStats& s) { EXPECT_EQ(s.verbatimFrames, 0u); }},
};

INSTANTIATE_TEST_SUITE_P(Data, LzxEncoderRoundTrip, ::testing::ValuesIn(kEncoderCases),
                         [](const ::testing::TestParamInfo<EncoderCase>& info) {
                           return info.param.name;
                         });

TEST(LzxEncoderTrees, CodesStayWithinTheLengthLimitAndAreComplete) {
  // Fibonacci frequencies make the deepest unlimited Huffman tree there is.
  std::vector<uint32_t> frequency(40, 0);
  // Gives 1, 1, 2, 3, 5 and so on; the fortieth, 102334155, still fits 32 bits. Without a limit
  // the rarest symbols would sit 39 levels deep, so both limits below have to shorten codes.
  uint32_t a = 1;
  uint32_t b = 1;
  for (uint32_t& f : frequency) {
    f = a;
    const uint32_t next = a + b;
    a = b;
    b = next;
  }
  for (const int limit : {15, 16}) {
    const std::vector<uint8_t> lengths = lzx_encoder_detail::HuffmanLengths(frequency, limit);
    uint64_t kraft = 0;  // in units of 2^-limit; a complete code sums to exactly 1
    for (uint8_t length : lengths) {
      // No frequency is zero, so each symbol needs a code. The upper check also keeps the shift
      // below from getting a negative count.
      ASSERT_GE(length, 1);
      ASSERT_LE(length, limit);
      // Lengths 1, 2 and 2 under limit 15 would add 16384 + 8192 + 8192 = 32768, which is 2^15.
      kraft += uint64_t{1} << (limit - length);
    }
    EXPECT_EQ(kraft, uint64_t{1} << limit) << "limit " << limit;
  }
  // A code of one symbol gets a partner: the decoder takes complete codes only.
  std::vector<uint32_t> lone(20, 0);
  lone[7] = 100;
  const std::vector<uint8_t> lengths = lzx_encoder_detail::HuffmanLengths(lone, 15);
  EXPECT_EQ(lengths[7], 1);
  // Symbol 7 and its partner share the two one-bit codes; which symbol becomes the partner is left
  // open.
  EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 1), 2);
}

TEST(LzxEncoderWindow, OutsideFifteenToTwentyOneBitsIsRefused) {
  const std::vector<uint8_t> data(100, 1);
  EXPECT_THROW(LzxCompressFrames(data, 14), std::invalid_argument);
  EXPECT_THROW(LzxCompressFrames(data, 22), std::invalid_argument);
}

}  // namespace
}  // namespace tools
