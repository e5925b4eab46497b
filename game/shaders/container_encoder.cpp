/*
 * Encodes a shader stage in one forward pass over the caller's buffer, storing words big-endian
 * and going back to patch offsets and sizes once they are known. EncodeContainer checks the room
 * first, has WriteConstantTable lay down the constants, then appends the optional literal block,
 * the descriptor and the program record. The Writer carries the state between these steps: its
 * position is the source of the recorded offsets, so the parts cannot be reordered without
 * changing them. The position must equal the stage's declared header size before the microcode
 * part begins.
 */
#include "game/shaders/container_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "runtime/memory/endian.h"

namespace game::shaders {
namespace {

namespace gpu = loom::gpu;
using loom::memory::WriteBE16;
using loom::memory::WriteBE32;

constexpr uint32_t kConstantTableAt = 0x28;  // after the header and the table's length word
constexpr uint32_t kLiteralBlockSize = 40;
constexpr uint32_t kLiteralAreaSize = 64;
constexpr uint32_t kProgramRecordSize = 12;
constexpr size_t kMaxConstants = 32;
constexpr const char* kCreator = "2.0.5426.0";

// Appends into a fixed span, remembering overflow instead of writing past the end.
class Writer {
 public:
  explicit Writer(std::span<uint8_t> out) : out_(out) {}
  uint32_t at() const { return static_cast<uint32_t>(at_); }
  bool ok() const { return ok_; }
  void Word(uint32_t value) {
    // The position advances even when the write was refused, so at() still tells how much room the
    // content wanted.
    if (Room(4)) WriteBE32(out_.data() + at_, value);
    at_ += 4;
  }
  void Half(uint16_t value) {
    if (Room(2)) WriteBE16(out_.data() + at_, value);
    at_ += 2;
  }
  void Text(const char* text) {
    const size_t n = std::strlen(text) + 1;
    if (Room(n)) std::memcpy(out_.data() + at_, text, n);
    at_ += n;
  }
  void Fill(uint8_t value, size_t count) {
    if (Room(count)) std::memset(out_.data() + at_, value, count);
    at_ += count;
  }
  // The outer remainder turns a full step of 4 into 0: position 41 takes 3 bytes, position 44
  // none.
  void PadTo4(uint8_t value) { Fill(value, (4 - at_ % 4) % 4); }
  void PatchWord(uint32_t where, uint32_t value) {
    // A patch outside the span is dropped without clearing ok_; the append that reserved the word
    // has already recorded that overflow.
    if (where + 4 <= out_.size()) WriteBE32(out_.data() + where, value);
  }

 private:
  bool Room(size_t n) {
    // Once a write fails, ok_ stays false and later appends are refused too, even ones that would
    // fit.
    if (at_ + n > out_.size()) ok_ = false;
    return ok_;
  }
  std::span<uint8_t> out_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The constant table at container offset 0x28; offsets inside it count from its start.
void WriteConstantTable(Writer& w, const StageTable& stage, bool vertex) {
  const uint32_t base = w.at();
  // Constants past the first 32 in table order are left out, before the sort sees them.
  const size_t n = std::min(stage.constants.size(), kMaxConstants);
  std::array<const Constant*, kMaxConstants> sorted{};
  for (size_t i = 0; i < n; ++i) sorted[i] = &stage.constants[i];
  std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n),
            [](const Constant* a, const Constant* b) { return std::strcmp(a->name, b->name) < 0; });

  w.Word(28);
  w.Word(0);  // creator, patched
  w.Word(vertex ? 0xFFFE0300u : 0xFFFF0300u);
  w.Word(static_cast<uint32_t>(n));
  w.Word(n != 0 ? 28u : 0u);
  w.Word(0);
  w.Word(0);  // target, patched
  const uint32_t entriesAt = w.at();
  // The entries are reserved as one zeroed array because their name and type offsets are known
  // only after the records behind them are written.
  w.Fill(0, n * 20);

  std::array<std::pair<ConstantType, uint32_t>, kMaxConstants> types{};
  // Each constant adds at most one type record, so the array of 32 cannot overflow.
  size_t typeCount = 0;
  for (size_t i = 0; i < n; ++i) {
    const Constant& c = *sorted[i];
    const uint32_t nameAt = w.at() - base;
    w.Text(c.name);
    // Zero can stand for "not written yet" because the table's own 28-byte head occupies the
    // start, so no type record has offset 0.
    uint32_t typeAt = 0;
    for (size_t t = 0; t < typeCount; ++t) {
      if (types[t].first == c.type) typeAt = types[t].second;
    }
    if (typeAt == 0) {
      // Names end at arbitrary bytes, so padding comes before a new type record; a reused type
      // needs none.
      w.PadTo4(0xAB);
      typeAt = w.at() - base;
      types[typeCount++] = {c.type, typeAt};
      w.Half(c.type.typeClass);
      w.Half(c.type.type);
      w.Half(c.type.rows);
      w.Half(c.type.columns);
      w.Half(c.type.elements);
      w.Half(0);
      w.Word(0);
    }
    const uint32_t entry = entriesAt + static_cast<uint32_t>(i) * 20;
    w.PatchWord(entry, nameAt);
    // A set of value 2 with first register 5 packs as 0x00020005.
    w.PatchWord(entry + 4, (uint32_t{static_cast<uint16_t>(c.set)} << 16) | c.first);
    w.PatchWord(entry + 8, uint32_t{c.count} << 16);
    w.PatchWord(entry + 12, typeAt);
    w.PatchWord(entry + 16, 0);
  }
  w.PatchWord(base + 24, w.at() - base);
  w.Text(vertex ? "vs_3_0" : "ps_3_0");
  w.PatchWord(base + 4, w.at() - base);
  w.Text(kCreator);
  w.PadTo4(0xAB);
}

// Packs the count twice, five bits each, below the total of enabled components. Two interpolators
// with masks 0xF and 0x3 give 2 | 2 << 5 | 6 << 10 = 0x1842. A count above 31 would spill into the
// neighbouring field.
uint32_t InterpolatorSummary(std::span<const Interpolator> interpolators) {
  const auto count = static_cast<uint32_t>(interpolators.size());
  uint32_t components = 0;
  for (const Interpolator& i : interpolators) components += std::popcount(uint32_t{i.mask});
  return count | (count << 5) | (components << 10);
}

// Colour inputs alone answer 0, just like no inputs; 1 means only other usages, and 2 a mixture.
uint32_t PixelInputKinds(std::span<const Interpolator> reads) {
  bool colour = false;
  bool other = false;
  for (const Interpolator& i : reads) (i.usage == gpu::kUsageColour ? colour : other) = true;
  return other ? (colour ? 2u : 1u) : 0u;
}

}  // namespace

uint32_t ContainerSize(const StageTable& stage) { return stage.headerPart + stage.microcodePart; }

bool EncodeContainer(const StageTable& stage, gpu::ShaderStage which, std::span<uint8_t> out) {
  const bool vertex = which == gpu::ShaderStage::kVertex;
  const uint32_t programAt = stage.literals ? kLiteralAreaSize : 0;
  // Besides the buffer, this guarantees that the zero literal area and the program record fit in
  // the microcode part, so the final fill length cannot wrap below zero.
  if (out.size() < ContainerSize(stage) ||
      stage.microcodePart < programAt + kProgramRecordSize) {
    return false;
  }
  Writer w(out.first(ContainerSize(stage)));
  w.Fill(0, 36);
  w.Word(0);  // constant-table length, patched
  WriteConstantTable(w, stage, vertex);
  w.PatchWord(0x24, w.at() - kConstantTableAt);

  uint32_t literalAt = 0;
  if (stage.literals) {
    literalAt = w.at();
    w.Word(0);
    w.Word(1);
    w.Word(0);
    w.Word(0);
    w.Word(20);
    w.Word(((vertex ? 252u : 508u) << 16) | 16u);
    w.Word(0);
    w.Word(0);
    w.Word(0);
    w.Word(0);
  }

  const uint32_t descriptorAt = w.at();
  const auto interpolatorCount = static_cast<uint32_t>(stage.interpolators.size());
  w.Word(programAt);
  w.Word(stage.microcodePart - programAt);
  w.Word(stage.controlWord);
  if (vertex) {
    w.Word(0);
  } else {
    // The generated sprite coordinate lands in the register after the interpolated inputs.
    const bool sprite = (stage.controlWord & (1u << 18)) != 0;
    // Three non-colour inputs with the sprite bit set give 1 << 2 | 3 << 8 = 0x304.
    w.Word((PixelInputKinds(stage.interpolators) << 2) | (sprite ? interpolatorCount << 8 : 0));
  }
  w.Word(0);
  w.Word(InterpolatorSummary(stage.interpolators));
  if (vertex) {
    const auto fetches = static_cast<uint32_t>(stage.fetches.size());
    w.Word(1);
    w.Word(fetches);
    w.Word(stage.exports);
    w.Word(0x00000290u);
    // Fetch instructions sit after the control-flow slots, one slot each.
    for (uint32_t i = 0; i < fetches; ++i) {
      const Fetch& f = stage.fetches[i];
      w.Word((2 + i) | (uint32_t{f.usage} << 12) | (uint32_t{f.usageIndex} << 16));
    }
    // The exports are spread over the interpolators in entry order, the first groups taking
    // the remainder; each group's last instruction is marked.
    const uint32_t groups = std::max(interpolatorCount, 1u);
    std::array<uint32_t, 16> firstExport{};
    std::array<uint32_t, 16> groupSize{};
    for (uint32_t g = 0, next = 0; g < interpolatorCount && g < 16; ++g) {
      // Seven exports over three interpolators make groups of 3, 2 and 2, starting at 0, 3 and 5.
      groupSize[g] = stage.exports / groups + (g < stage.exports % groups ? 1 : 0);
      firstExport[g] = next;
      next += groupSize[g];
    }
    for (uint32_t i = 0; i < interpolatorCount; ++i) {
      const Interpolator& p = stage.interpolators[i];
      w.Word(uint32_t{p.usageIndex} | (uint32_t{p.usage} << 4) | (uint32_t{p.number} << 8) |
             (uint32_t{p.mask} << 12) | ((i < 16 ? firstExport[i] : 0) << 16));
    }
    const uint32_t firstAlu = 2 + fetches;
    for (uint32_t g = 0, k = 0; g < groups && k < stage.exports; ++g) {
      const uint32_t size = interpolatorCount == 0 ? stage.exports : groupSize[g];
      for (uint32_t j = 0; j < size; ++j, ++k) {
        // With two fetches those seven exports take slots 4 to 10, and the marks fall on 6, 8 and
        // 10. Without interpolators, all exports form one group.
        w.Word((firstAlu + k) | (j + 1 == size ? 1u << 12 : 0u));
      }
    }
  } else {
    uint32_t readMask = 0;
    uint32_t otherMask = 0;
    for (const Interpolator& p : stage.interpolators) {
      readMask |= 1u << p.number;
      if (p.usage != gpu::kUsageColour) otherMask |= 1u << p.number;
    }
    // The low half has a bit for each register read, the high half repeats those that are not
    // colour; register numbers must stay below 16 to keep the halves apart.
    w.Word(readMask | (otherMask << 16));
    w.Word(stage.flagsWord);
    for (const Interpolator& p : stage.interpolators) {
      w.Word(uint32_t{p.usageIndex} | (uint32_t{p.usage} << 4) | (uint32_t{p.number} << 8) |
             (uint32_t{p.mask} << 12));
    }
  }
  // The writer's span covers both parts, so an oversized header would run on into the microcode
  // area without clearing ok(); only the position comparison catches it.
  if (!w.ok() || w.at() != stage.headerPart) {
    return false;
  }

  w.Fill(0, programAt);
  w.Word(gpu::kHostProgramTag);
  w.Word(stage.hostProgram);
  w.Word(0);
  w.Fill(0, ContainerSize(stage) - w.at());
  // The magic goes in after the size check, so a stage rejected there never receives it.
  w.PatchWord(0x00, vertex ? gpu::kContainerMagicVertex : gpu::kContainerMagicPixel);
  w.PatchWord(0x04, stage.headerPart);
  w.PatchWord(0x08, stage.microcodePart);
  // 0x24 is the offset of the constant table's length word; literalAt stays 0 when the stage has
  // no literal block.
  w.PatchWord(0x10, 0x24);
  w.PatchWord(0x14, literalAt);
  w.PatchWord(0x18, descriptorAt);
  return w.ok();
}

}  // namespace game::shaders
