// tools/common/lzx_encoder.h: a small LZX compressor for the module writer's normal storage form
// and the loader's tests. It writes the stream the module format stores: one frame per 32 KiB of
// input (the last frame takes the rest), each frame verbatim (canonical Huffman trees sent as
// deltas through the pre-tree) or uncompressed, whichever is shorter; neighbouring verbatim
// frames share a block while shared trees cost fewer bits than trees of their own. Matches come
// from a greedy hash-chain search over the whole window and from the three repeated offsets; they
// may reach back into earlier frames but never run past the end of their own frame, and the trees
// and the repeated offsets carry over from frame to frame. Not made: aligned-offset blocks, the x86
// call translation (the stream header says it is off), lazy matching.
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
  size_t verbatimBlocks = 0;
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
  uint64_t bits() const { return bytes_.size() * 8 + static_cast<uint64_t>(pending_); }
  void AlignToWord() {
    if (pending_ != 0) {
      Write(0, 16 - pending_);
    }
  }
  // Raw bytes; only at a word boundary.
  void Append(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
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
        window_bits_(windowBits),
        main_size_(kNumChars + PositionSlots(windowBits) * 8),
        max_offset_((1u << windowBits) - 3),
        head_(size_t{1} << kHashBits, -1),
        chain_(data.size(), -1),
        main_lengths_(main_size_, 0),
        length_lengths_(kSecondaryLengths, 0) {}

  std::vector<std::vector<uint8_t>> EncodeFrames(LzxEncodeStats& stats) {
    const std::vector<FramePlan> plans = PlanFrames(stats);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t first = 0; first < plans.size();) {
      if (plans[first].stored) {
        frames.push_back(UncompressedFrame(plans[first]));
        ++first;
        continue;
      }
      // Neighbouring verbatim frames share one block, and so one set of trees, while sharing
      // costs fewer bits than trees of their own would: every block makes the decoder build its
      // tables again.
      std::vector<uint32_t> mainFrequency = plans[first].mainFrequency;
      std::vector<uint32_t> lengthFrequency = plans[first].lengthFrequency;
      uint64_t groupBits = plans[first].dataBits;
      size_t last = first + 1;
      while (last < plans.size() && !plans[last].stored && last - first < kMaxFramesPerBlock) {
        std::vector<uint32_t> main = mainFrequency;
        std::vector<uint32_t> length = lengthFrequency;
        Add(main, plans[last].mainFrequency);
        Add(length, plans[last].lengthFrequency);
        const uint64_t sharedBits = DataBits(main, length);
        if (sharedBits > groupBits + plans[last].dataBits + plans[last].treeBits) {
          break;
        }
        mainFrequency = std::move(main);
        lengthFrequency = std::move(length);
        groupBits = sharedBits;
        ++last;
      }
      const std::vector<uint8_t> mainBefore = main_lengths_;
      const std::vector<uint8_t> lengthBefore = length_lengths_;
      std::vector<std::vector<uint8_t>> block =
          VerbatimBlock(plans, first, last, mainFrequency, lengthFrequency);
      if (std::any_of(block.begin(), block.end(),
                      [](const std::vector<uint8_t>& f) { return f.size() > 0xFFFF; })) {
        // A frame whose symbols the shared codes serve badly could outgrow its 16-bit length:
        // then each frame gets a block of its own.
        main_lengths_ = mainBefore;
        length_lengths_ = lengthBefore;
        for (size_t i = first; i < last; ++i) {
          std::vector<std::vector<uint8_t>> own =
              VerbatimBlock(plans, i, i + 1, plans[i].mainFrequency, plans[i].lengthFrequency);
          frames.push_back(std::move(own.front()));
          ++stats.verbatimBlocks;
        }
      } else {
        for (std::vector<uint8_t>& frame : block) {
          frames.push_back(std::move(frame));
        }
        ++stats.verbatimBlocks;
      }
      first = last;
    }
    return frames;
  }

 private:
  static constexpr int kHashBits = 16;
  static constexpr int kChainDepth = 48;
  static constexpr uint32_t kFarCopyLength = 32;
  static constexpr uint32_t kFarCopyOffset = 256;
  // A block's 24-bit size holds 511 frames; 64 frames (2 MiB) keep the codes close to the data.
  static constexpr size_t kMaxFramesPerBlock = 64;

  struct FramePlan {
    size_t start = 0;
    size_t end = 0;
    bool stored = false;
    std::array<uint32_t, 3> repeats{};  // at the frame's start, which a stored frame records
    std::vector<Symbol> symbols;
    std::vector<uint32_t> mainFrequency;
    std::vector<uint32_t> lengthFrequency;
    uint64_t dataBits = 0;  // the symbols with codes of the frame's own
    uint64_t treeBits = 0;  // a block header and trees of the frame's own
  };

  static void Add(std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
    for (size_t i = 0; i < to.size(); ++i) {
      to[i] += from[i];
    }
  }

  // Bits of the symbols counted in the frequencies with the codes built from them; footers
  // cost the same under any codes and are left out.
  static uint64_t DataBits(const std::vector<uint32_t>& main, const std::vector<uint32_t>& length) {
    uint64_t bits = 0;
    for (const auto* frequency : {&main, &length}) {
      const std::vector<uint8_t> lengths = HuffmanLengths(*frequency, kMaxCodeLength);
      for (size_t i = 0; i < lengths.size(); ++i) {
        bits += uint64_t{(*frequency)[i]} * lengths[i];
      }
    }
    return bits;
  }

  // Parses each frame and chooses between a verbatim frame, with codes of its own for the
  // estimate, and a stored one, whichever is shorter.
  std::vector<FramePlan> PlanFrames(LzxEncodeStats& stats) {
    std::vector<FramePlan> plans;
    std::vector<uint8_t> previousMain(main_size_, 0);
    std::vector<uint8_t> previousLength(kSecondaryLengths, 0);
    for (size_t start = 0; start < data_.size(); start += loom::xex::kLzxFrameSize) {
      FramePlan plan;
      plan.start = start;
      plan.end = std::min(data_.size(), start + loom::xex::kLzxFrameSize);
      plan.repeats = repeats_;
      const LzxEncodeStats before = stats;
      plan.symbols = FindSymbols(plan.start, plan.end, stats);
      plan.mainFrequency.assign(main_size_, 0);
      plan.lengthFrequency.assign(kSecondaryLengths, 0);
      uint64_t footerBits = 0;
      for (const Symbol& symbol : plan.symbols) {
        ++plan.mainFrequency[symbol.main];
        if (symbol.length >= 0) {
          ++plan.lengthFrequency[static_cast<size_t>(symbol.length)];
        }
        footerBits += symbol.footerBits;
      }
      const std::vector<uint8_t> main = HuffmanLengths(plan.mainFrequency, kMaxCodeLength);
      const std::vector<uint8_t> length = HuffmanLengths(plan.lengthFrequency, kMaxCodeLength);
      BitWriter trees;
      WriteBlockHeader(trees, start, kBlockVerbatim, plan.end - start);
      WriteTrees(trees, main, length, previousMain, previousLength);
      plan.treeBits = trees.bits();
      plan.dataBits = DataBits(plan.mainFrequency, plan.lengthFrequency);
      const uint64_t verbatimBytes = (plan.treeBits + plan.dataBits + footerBits + 15) / 16 * 2;
      const uint64_t storedBytes = 4 + 12 + (plan.end - start + 1) / 2 * 2;
      if (verbatimBytes <= storedBytes) {
        previousMain = main;
        previousLength = length;
        ++stats.verbatimFrames;
      } else {
        // The frame's matches are not sent after all: neither their offsets nor their counts.
        plan.stored = true;
        plan.symbols.clear();
        repeats_ = plan.repeats;
        stats = before;
        ++stats.uncompressedFrames;
      }
      plans.push_back(std::move(plan));
    }
    return plans;
  }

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
        if (offset <= at && offset <= max_offset_) {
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
          if (offset > max_offset_) {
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
      if (best >= kFarCopyLength && bestOffset < kFarCopyOffset) {
        // A long copy of a short period (a run of zeros, most often) is sent from a multiple of
        // its period at least kFarCopyOffset back where the data allows: the decoder copies byte
        // by byte, and from close behind every byte waits for the one it has just written.
        const uint32_t far = (kFarCopyOffset + bestOffset - 1) / bestOffset * bestOffset;
        if (far <= at && far <= max_offset_ && MatchLength(at - far, at, best) == best) {
          bestOffset = far;
          bestRepeat = -1;
          for (int r = 0; r < 3 && bestRepeat < 0; ++r) {
            bestRepeat = repeats_[r] == far ? r : -1;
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
                                               kPositionBase.begin() + PositionSlots(window_bits_),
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

  void WriteTrees(BitWriter& out, const std::vector<uint8_t>& main,
                  const std::vector<uint8_t>& length, const std::vector<uint8_t>& previousMain,
                  const std::vector<uint8_t>& previousLength) const {
    WriteTreeLengths(out, main, previousMain, 0, kNumChars);
    WriteTreeLengths(out, main, previousMain, kNumChars, main_size_);
    WriteTreeLengths(out, length, previousLength, 0, kSecondaryLengths);
  }

  // One verbatim block over frames [first, last): the header and trees in the first frame, and
  // every frame's symbols ending at a word boundary, where the decoder starts the next frame.
  std::vector<std::vector<uint8_t>> VerbatimBlock(const std::vector<FramePlan>& plans, size_t first,
                                                  size_t last,
                                                  const std::vector<uint32_t>& mainFrequency,
                                                  const std::vector<uint32_t>& lengthFrequency) {
    const std::vector<uint8_t> mainLengths = HuffmanLengths(mainFrequency, kMaxCodeLength);
    const std::vector<uint8_t> lengthLengths = HuffmanLengths(lengthFrequency, kMaxCodeLength);
    const std::vector<uint32_t> mainCodes = CanonicalCodes(mainLengths);
    const std::vector<uint32_t> lengthCodes = CanonicalCodes(lengthLengths);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = first; i < last; ++i) {
      BitWriter out;
      if (i == first) {
        WriteBlockHeader(out, plans[first].start, kBlockVerbatim,
                         plans[last - 1].end - plans[first].start);
        WriteTrees(out, mainLengths, lengthLengths, main_lengths_, length_lengths_);
      }
      for (const Symbol& s : plans[i].symbols) {
        out.Write(mainCodes[s.main], mainLengths[s.main]);
        if (s.length >= 0) {
          out.Write(lengthCodes[static_cast<size_t>(s.length)],
                    lengthLengths[static_cast<size_t>(s.length)]);
        }
        if (s.footerBits != 0) {
          out.Write(s.footer, s.footerBits);
        }
      }
      out.AlignToWord();
      frames.push_back(std::move(out.bytes()));
    }
    main_lengths_ = mainLengths;
    length_lengths_ = lengthLengths;
    return frames;
  }

  // The block header, 1 to 16 bits to the next word, the repeated offsets and the bytes, padded
  // to an even length.
  std::vector<uint8_t> UncompressedFrame(const FramePlan& plan) const {
    const size_t start = plan.start;
    const size_t end = plan.end;
    const std::array<uint32_t, 3>& repeats = plan.repeats;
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
  int window_bits_;
  size_t main_size_;
  uint32_t max_offset_;
  std::vector<int32_t> head_;
  std::vector<int32_t> chain_;
  std::array<uint32_t, 3> repeats_ = {1, 1, 1};
  // The lengths the decoder holds from the last verbatim block; new ones are sent as changes.
  std::vector<uint8_t> main_lengths_;
  std::vector<uint8_t> length_lengths_;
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
