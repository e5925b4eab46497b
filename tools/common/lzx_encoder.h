// tools/common/lzx_encoder.h: a small LZX compressor for the module writer's normal storage form
// and the loader's tests. It writes the stream the module format stores: one frame per 32 KiB of
// input (the last frame takes the rest), each frame one block, verbatim (canonical Huffman trees
// sent as deltas through the pre-tree) or uncompressed, whichever is shorter. Matches come from
// a greedy hash-chain search over the whole window and from the three repeated offsets; they may
// reach back into earlier frames but never run past the end of their own frame, and the trees and
// the repeated offsets carry over from frame to frame. Not made: aligned-offset blocks, the
// x86 call translation (the stream header says it is off), lazy matching.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <stdexcept>
#include <vector>

#include "runtime/xex/xex_format.h"

namespace tools {

// What the encoder did, so that tests can check that their data took the paths they are about.
struct LzxEncodeStats {
  size_t verbatimFrames = 0;
  size_t uncompressedFrames = 0;
  size_t matches = 0;
  size_t repeatMatches = 0;
  size_t matchesIntoEarlierFrames = 0;  // the match's source begins in an earlier frame
  uint32_t longestOffset = 0;
};

namespace lzx_encoder_detail {

inline constexpr int kNumChars = 256;
inline constexpr uint32_t kMinMatch = 2;
inline constexpr uint32_t kMaxMatch = 257;
inline constexpr uint32_t kPrimaryLengths = 7;
inline constexpr int kSecondaryLengths = 249;
inline constexpr int kPretreeSize = 20;
inline constexpr int kMaxCodeLength = 16;
inline constexpr int kMaxPretreeLength = 15;  // sent in four bits
inline constexpr uint32_t kBlockVerbatim = 1;
inline constexpr uint32_t kBlockUncompressed = 3;

// The position slots a window of 2^windowBits bytes uses.
inline int PositionSlots(int windowBits) {
  constexpr int kSlots[] = {30, 32, 34, 36, 38, 42, 50};
  return kSlots[windowBits - loom::xex::kLzxMinWindowBits];
}
// Footer bits and base of each position slot: two slots per bit count, 17 bits at most.
inline constexpr int kMaxPositionSlots = 50;
inline constexpr int FooterBits(int slot) { return slot < 4 ? 0 : std::min(slot / 2 - 1, 17); }
inline constexpr std::array<uint32_t, kMaxPositionSlots + 1> kPositionBase = [] {
  std::array<uint32_t, kMaxPositionSlots + 1> base{};
  for (int slot = 1; slot <= kMaxPositionSlots; ++slot) {
    base[slot] = base[slot - 1] + (1u << FooterBits(slot - 1));
  }
  return base;
}();

// Bits from the most significant down, packed into 16-bit little-endian words.
class BitWriter {
 public:
  void Write(uint32_t value, int bits) {
    accumulator_ = accumulator_ << bits | (value & ((uint64_t{1} << bits) - 1));
    pending_ += bits;
    while (pending_ >= 16) {
      pending_ -= 16;
      const auto word = static_cast<uint16_t>(accumulator_ >> pending_);
      bytes_.push_back(static_cast<uint8_t>(word & 0xFF));
      bytes_.push_back(static_cast<uint8_t>(word >> 8));
    }
    accumulator_ &= (uint64_t{1} << pending_) - 1;
  }
  int pending() const { return pending_; }
  void AlignToWord() {
    if (pending_ != 0) {
      Write(0, 16 - pending_);
    }
  }
  // Raw bytes; only at a word boundary.
  void Append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t accumulator_ = 0;
  int pending_ = 0;
};

// Code lengths of a Huffman code over `frequency`, none longer than `limit`. A code with fewer
// than two used symbols gets partners that are never sent, because the decoder takes only
// complete codes.
inline std::vector<uint8_t> HuffmanLengths(std::vector<uint32_t> frequency, int limit) {
  for (size_t partner = 0; partner < frequency.size(); ++partner) {
    if (std::count_if(frequency.begin(), frequency.end(), [](uint32_t f) { return f != 0; }) >= 2) {
      break;
    }
    frequency[partner] = std::max(frequency[partner], 1u);
  }
  std::vector<int> used;
  for (size_t symbol = 0; symbol < frequency.size(); ++symbol) {
    if (frequency[symbol] != 0) {
      used.push_back(static_cast<int>(symbol));
    }
  }
  std::stable_sort(used.begin(), used.end(),
                   [&](int a, int b) { return frequency[a] < frequency[b]; });
  // Two-queue construction: leaves in rising weight, then the internal nodes as they are made.
  const size_t leaves = used.size();
  std::vector<uint64_t> weight(2 * leaves - 1);
  std::vector<size_t> parent(2 * leaves - 1, 0);
  for (size_t i = 0; i < leaves; ++i) {
    weight[i] = frequency[used[i]];
  }
  size_t nextLeaf = 0;
  size_t nextInternal = leaves;
  for (size_t made = leaves; made < 2 * leaves - 1; ++made) {
    size_t pick[2];
    for (size_t& p : pick) {
      if (nextLeaf < leaves && (nextInternal == made || weight[nextLeaf] <= weight[nextInternal])) {
        p = nextLeaf++;
      } else {
        p = nextInternal++;
      }
    }
    weight[made] = weight[pick[0]] + weight[pick[1]];
    parent[pick[0]] = parent[pick[1]] = made;
  }
  std::vector<int> depth(2 * leaves - 1, 0);
  for (size_t node = 2 * leaves - 1; node-- > 0;) {
    depth[node] = node == 2 * leaves - 2 ? 0 : depth[parent[node]] + 1;
  }
  // Too deep leaves move up: two siblings below the limit become one leaf a level higher, and
  // the other one hangs below the deepest shallower leaf. The code stays complete.
  std::vector<int> count(leaves + 1, 0);
  for (size_t i = 0; i < leaves; ++i) {
    ++count[depth[i]];
  }
  for (int bits = static_cast<int>(leaves); bits > limit; --bits) {
    while (count[bits] > 0) {
      int shallower = bits - 2;
      while (count[shallower] == 0) {
        --shallower;
      }
      count[bits] -= 2;
      count[bits - 1] += 1;
      count[shallower + 1] += 2;
      count[shallower] -= 1;
    }
  }
  // The most frequent symbols take the shortest codes.
  std::vector<uint8_t> lengths(frequency.size(), 0);
  size_t next = leaves;
  for (int bits = 1; bits <= std::min(limit, static_cast<int>(leaves)); ++bits) {
    for (int i = 0; i < count[bits]; ++i) {
      lengths[used[--next]] = static_cast<uint8_t>(bits);
    }
  }
  return lengths;
}

// Canonical codes: shorter codes first, and in symbol order within a length.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxCodeLength + 2> count{};
  for (uint8_t length : lengths) {
    ++count[length];
  }
  count[0] = 0;
  std::array<uint32_t, kMaxCodeLength + 2> next{};
  for (int bits = 1; bits <= kMaxCodeLength; ++bits) {
    next[bits] = (next[bits - 1] + count[bits - 1]) << 1;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) {
      codes[symbol] = next[lengths[symbol]]++;
    }
  }
  return codes;
}

// Sends lengths [begin, end) of a tree through a pre-tree, as changes from the lengths the
// previous block sent: code d means (previous - d) mod 17; 17 and 18 are runs of zeros.
inline void WriteTreeLengths(BitWriter& out, const std::vector<uint8_t>& lengths,
                             const std::vector<uint8_t>& previous, size_t begin, size_t end) {
  struct Item {
    uint8_t code;
    uint8_t extraBits;
    uint32_t extra;
  };
  std::vector<Item> items;
  for (size_t i = begin; i < end;) {
    size_t zeros = 0;
    while (i + zeros < end && lengths[i + zeros] == 0) {
      ++zeros;
    }
    if (zeros >= 20) {
      const size_t run = std::min<size_t>(zeros, 51);
      items.push_back({18, 5, static_cast<uint32_t>(run - 20)});
      i += run;
    } else if (zeros >= 4) {
      items.push_back({17, 4, static_cast<uint32_t>(zeros - 4)});
      i += zeros;
    } else {
      items.push_back({static_cast<uint8_t>((previous[i] + 17 - lengths[i]) % 17), 0, 0});
      ++i;
    }
  }
  std::vector<uint32_t> frequency(kPretreeSize, 0);
  for (const Item& item : items) {
    ++frequency[item.code];
  }
  const std::vector<uint8_t> pretree = HuffmanLengths(frequency, kMaxPretreeLength);
  const std::vector<uint32_t> codes = CanonicalCodes(pretree);
  for (uint8_t length : pretree) {
    out.Write(length, 4);
  }
  for (const Item& item : items) {
    out.Write(codes[item.code], pretree[item.code]);
    if (item.extraBits != 0) {
      out.Write(item.extra, item.extraBits);
    }
  }
}

struct Symbol {
  uint16_t main;
  int16_t length;  // the length tree's symbol, -1 for none
  uint8_t footerBits;
  uint32_t footer;
};

class Encoder {
 public:
  Encoder(std::span<const uint8_t> data, int windowBits)
      : data_(data),
        windowBits_(windowBits),
        mainSize_(kNumChars + PositionSlots(windowBits) * 8),
        maxOffset_((1u << windowBits) - 3),
        head_(size_t{1} << kHashBits, -1),
        chain_(data.size(), -1),
        mainLengths_(mainSize_, 0),
        lengthLengths_(kSecondaryLengths, 0) {}

  std::vector<std::vector<uint8_t>> EncodeFrames(LzxEncodeStats& stats) {
    std::vector<std::vector<uint8_t>> frames;
    for (size_t start = 0; start < data_.size(); start += loom::xex::kLzxFrameSize) {
      const size_t end = std::min(data_.size(), start + loom::xex::kLzxFrameSize);
      const std::array<uint32_t, 3> repeatsAtStart = repeats_;
      const LzxEncodeStats before = stats;
      const std::vector<Symbol> symbols = FindSymbols(start, end, stats);
      std::vector<uint8_t> mainLengths;
      std::vector<uint8_t> lengthLengths;
      std::vector<uint8_t> verbatim = VerbatimFrame(start, end, symbols, mainLengths, lengthLengths);
      std::vector<uint8_t> stored = UncompressedFrame(start, end, repeatsAtStart);
      if (verbatim.size() <= stored.size()) {
        mainLengths_ = std::move(mainLengths);
        lengthLengths_ = std::move(lengthLengths);
        frames.push_back(std::move(verbatim));
        ++stats.verbatimFrames;
      } else {
        // The frame's matches are not sent after all: neither their offsets nor their counts.
        repeats_ = repeatsAtStart;
        stats = before;
        frames.push_back(std::move(stored));
        ++stats.uncompressedFrames;
      }
    }
    return frames;
  }

 private:
  static constexpr int kHashBits = 16;
  static constexpr int kChainDepth = 48;

  uint32_t Hash(size_t at) const {
    return ((uint32_t{data_[at]} << 10) ^ (uint32_t{data_[at + 1]} << 5) ^ data_[at + 2]) &
           ((1u << kHashBits) - 1);
  }
  void Insert(size_t at) {
    if (at + 3 <= data_.size()) {
      const uint32_t h = Hash(at);
      chain_[at] = head_[h];
      head_[h] = static_cast<int32_t>(at);
    }
  }
  uint32_t MatchLength(size_t from, size_t at, uint32_t limit) const {
    uint32_t length = 0;
    while (length < limit && data_[from + length] == data_[at + length]) {
      ++length;
    }
    return length;
  }

  // Greedy parse of [start, end): the longest match from the repeated offsets or the hash
  // chain at each position, else a literal.
  std::vector<Symbol> FindSymbols(size_t start, size_t end, LzxEncodeStats& stats) {
    std::vector<Symbol> symbols;
    for (size_t at = start; at < end;) {
      const auto limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, end - at));
      uint32_t best = 0;
      uint32_t bestOffset = 0;
      int bestRepeat = -1;
      for (int r = 0; r < 3 && limit >= kMinMatch; ++r) {
        const uint32_t offset = repeats_[r];
        if (offset <= at && offset <= maxOffset_) {
          const uint32_t length = MatchLength(at - offset, at, limit);
          if (length >= kMinMatch && length > best) {
            best = length;
            bestOffset = offset;
            bestRepeat = r;
          }
        }
      }
      if (best < limit && limit >= 3 && at + 3 <= data_.size()) {
        int depth = 0;
        for (int32_t candidate = head_[Hash(at)]; candidate >= 0 && depth < kChainDepth;
             candidate = chain_[candidate], ++depth) {
          const size_t offset = at - static_cast<size_t>(candidate);
          if (offset > maxOffset_) {
            break;
          }
          const uint32_t length = MatchLength(static_cast<size_t>(candidate), at, limit);
          if (length >= 3 && length > best) {
            best = length;
            bestOffset = static_cast<uint32_t>(offset);
            bestRepeat = -1;
            if (length == limit) {
              break;
            }
          }
        }
      }
      if (best == 0) {
        symbols.push_back({data_[at], -1, 0, 0});
        Insert(at);
        ++at;
        continue;
      }
      symbols.push_back(MatchSymbol(best, bestOffset, bestRepeat));
      ++stats.matches;
      stats.repeatMatches += bestRepeat >= 0 ? 1 : 0;
      stats.matchesIntoEarlierFrames += at - bestOffset < start ? 1 : 0;
      stats.longestOffset = std::max(stats.longestOffset, bestOffset);
      for (uint32_t i = 0; i < best; ++i) {
        Insert(at + i);
      }
      at += best;
    }
    return symbols;
  }

  Symbol MatchSymbol(uint32_t length, uint32_t offset, int repeat) {
    int slot = 0;
    uint32_t footer = 0;
    if (repeat >= 0) {
      // Slot r names repeated offset r, which then moves to the front.
      slot = repeat;
      std::swap(repeats_[0], repeats_[static_cast<size_t>(repeat)]);
    } else {
      const uint32_t formatted = offset + 2;
      slot = static_cast<int>(std::upper_bound(kPositionBase.begin(),
                                               kPositionBase.begin() + PositionSlots(windowBits_),
                                               formatted) -
                              kPositionBase.begin()) -
             1;
      footer = formatted - kPositionBase[slot];
      repeats_ = {offset, repeats_[0], repeats_[1]};
    }
    const uint32_t header = std::min(length - kMinMatch, kPrimaryLengths);
    return {static_cast<uint16_t>(kNumChars + slot * 8 + header),
            header == kPrimaryLengths ? static_cast<int16_t>(length - kMinMatch - kPrimaryLengths)
                                      : int16_t{-1},
            static_cast<uint8_t>(FooterBits(slot)), footer};
  }

  void WriteBlockHeader(BitWriter& out, size_t start, uint32_t type, size_t size) const {
    if (start == 0) {
      out.Write(0, 1);  // the stream header: no x86 call translation
    }
    out.Write(type, 3);
    out.Write(static_cast<uint32_t>(size >> 8), 16);
    out.Write(static_cast<uint32_t>(size & 0xFF), 8);
  }

  std::vector<uint8_t> VerbatimFrame(size_t start, size_t end, const std::vector<Symbol>& symbols,
                                     std::vector<uint8_t>& mainLengths,
                                     std::vector<uint8_t>& lengthLengths) const {
    std::vector<uint32_t> mainFrequency(mainSize_, 0);
    std::vector<uint32_t> lengthFrequency(kSecondaryLengths, 0);
    for (const Symbol& s : symbols) {
      ++mainFrequency[s.main];
      if (s.length >= 0) {
        ++lengthFrequency[static_cast<size_t>(s.length)];
      }
    }
    mainLengths = HuffmanLengths(mainFrequency, kMaxCodeLength);
    lengthLengths = HuffmanLengths(lengthFrequency, kMaxCodeLength);
    const std::vector<uint32_t> mainCodes = CanonicalCodes(mainLengths);
    const std::vector<uint32_t> lengthCodes = CanonicalCodes(lengthLengths);
    BitWriter out;
    WriteBlockHeader(out, start, kBlockVerbatim, end - start);
    WriteTreeLengths(out, mainLengths, mainLengths_, 0, kNumChars);
    WriteTreeLengths(out, mainLengths, mainLengths_, kNumChars, mainSize_);
    WriteTreeLengths(out, lengthLengths, lengthLengths_, 0, kSecondaryLengths);
    for (const Symbol& s : symbols) {
      out.Write(mainCodes[s.main], mainLengths[s.main]);
      if (s.length >= 0) {
        out.Write(lengthCodes[static_cast<size_t>(s.length)],
                  lengthLengths[static_cast<size_t>(s.length)]);
      }
      if (s.footerBits != 0) {
        out.Write(s.footer, s.footerBits);
      }
    }
    // The decoder starts each frame at a word boundary.
    out.AlignToWord();
    return std::move(out.bytes());
  }

  // The block header, 1 to 16 bits to the next word, the repeated offsets and the bytes, padded
  // to an even length.
  std::vector<uint8_t> UncompressedFrame(size_t start, size_t end,
                                         const std::array<uint32_t, 3>& repeats) const {
    BitWriter out;
    WriteBlockHeader(out, start, kBlockUncompressed, end - start);
    out.Write(0, out.pending() == 0 ? 16 : 16 - out.pending());
    for (uint32_t r : repeats) {
      const uint8_t bytes[] = {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8),
                               static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 24)};
      out.Append(bytes);
    }
    out.Append(data_.subspan(start, end - start));
    if ((end - start) % 2 != 0) {
      out.bytes().push_back(0);
    }
    return std::move(out.bytes());
  }

  std::span<const uint8_t> data_;
  int windowBits_;
  size_t mainSize_;
  uint32_t maxOffset_;
  std::vector<int32_t> head_;
  std::vector<int32_t> chain_;
  std::array<uint32_t, 3> repeats_ = {1, 1, 1};
  // The lengths the decoder holds from the last verbatim block; new ones are sent as changes.
  std::vector<uint8_t> mainLengths_;
  std::vector<uint8_t> lengthLengths_;
};

}  // namespace lzx_encoder_detail

// Compresses `data` into LZX frames for a window of 2^windowBits bytes: frame i holds bytes from
// i * kLzxFrameSize on. Each frame's bytes fit a 16-bit length. Throws std::invalid_argument for
// a window outside 15 to 21 bits or data the format's 32-bit positions cannot hold.
inline std::vector<std::vector<uint8_t>> LzxCompressFrames(std::span<const uint8_t> data,
                                                           int windowBits,
                                                           LzxEncodeStats* stats = nullptr) {
  if (windowBits < loom::xex::kLzxMinWindowBits || windowBits > loom::xex::kLzxMaxWindowBits) {
    throw std::invalid_argument("the LZX window must be 2^15 to 2^21 bytes");
  }
  if (data.size() > 0x7FFFFFFFu) {
    throw std::invalid_argument("the data is too large for the LZX encoder");
  }
  LzxEncodeStats ignored;
  lzx_encoder_detail::Encoder encoder(data, windowBits);
  return encoder.EncodeFrames(stats ? *stats : ignored);
}

}  // namespace tools
