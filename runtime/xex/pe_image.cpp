#include "runtime/xex/pe_image.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "runtime/memory/endian.h"

namespace loom::xex {
namespace {

SectionKind PeSectionKind(uint32_t characteristics) {
  if ((characteristics & pe::kUninitialisedData) != 0 &&
      (characteristics & (pe::kInitialisedData | pe::kCode)) == 0) {
    return SectionKind::kZeroFilled;
  }
  if ((characteristics & (pe::kCode | pe::kExecute)) != 0) {
    return SectionKind::kCode;
  }
  if ((characteristics & pe::kWrite) != 0) {
    return SectionKind::kWritable;
  }
  return SectionKind::kReadOnly;
}

}  // namespace

Status ParsePeSections(std::span<const uint8_t> image, uint32_t loadAddress,
                       std::vector<Section>& sections, XexError& error) {
  if (image.size() < pe::kNtOffsetField + 4 || memory::ReadLE16(image.data()) != pe::kDosMagic) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     "the image does not begin with a PE header");
  }
  const uint32_t nt = memory::ReadLE32(image.data() + pe::kNtOffsetField);
  if (!XexFits(image.size(), nt, pe::kOptionalHeader) ||
      memory::ReadLE32(image.data() + nt) != pe::kNtSignature) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("no PE signature at image offset 0x{:X}", nt));
  }
  const uint16_t machine = memory::ReadLE16(image.data() + nt + pe::kMachine);
  if (machine != pe::kMachinePowerPcBigEndian) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("PE machine {:04X} is not the console's processor", machine));
  }
  const uint16_t count = memory::ReadLE16(image.data() + nt + pe::kSectionCount);
  const uint16_t optionalSize = memory::ReadLE16(image.data() + nt + pe::kOptionalHeaderSize);
  const uint64_t table = uint64_t{nt} + pe::kOptionalHeader + optionalSize;
  if (count == 0 || !XexFits(image.size(), table, uint64_t{count} * pe::kSectionHeaderSize)) {
    return XexRefuse(error, status::kInvalidImageFormat,
                     fmt::format("PE section table ({} sections) does not fit the image", count));
  }
  std::vector<Section> found;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* header = image.data() + table + i * pe::kSectionHeaderSize;
    Section section;
    section.name.assign(reinterpret_cast<const char*>(header),
                        strnlen(reinterpret_cast<const char*>(header), 8));
    const uint32_t virtualSize = memory::ReadLE32(header + pe::kSectionVirtualSize);
    const uint32_t offset = memory::ReadLE32(header + pe::kSectionVirtualAddress);
    section.size = virtualSize != 0 ? virtualSize : memory::ReadLE32(header + pe::kSectionRawSize);
    section.kind = PeSectionKind(memory::ReadLE32(header + pe::kSectionCharacteristics));
    if (!XexFits(image.size(), offset, section.size)) {
      return XexRefuse(error, status::kInvalidImageFormat,
                       fmt::format("section {} (0x{:X} bytes at image offset 0x{:X}) lies outside "
                                   "the 0x{:X}-byte image",
                                   section.name, section.size, offset, image.size()));
    }
    section.address = loadAddress + offset;
    found.push_back(std::move(section));
  }
  std::vector<const Section*> sorted;
  for (const Section& s : found) {
    if (s.size != 0) {  // an empty section overlaps nothing, wherever it stands
      sorted.push_back(&s);
    }
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Section* a, const Section* b) { return a->address < b->address; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (uint64_t{sorted[i - 1]->address} + sorted[i - 1]->size > sorted[i]->address) {
      return XexRefuse(
          error, status::kInvalidImageFormat,
          fmt::format("sections {} and {} overlap", sorted[i - 1]->name, sorted[i]->name));
    }
  }
  sections = std::move(found);
  return status::kSuccess;
}

}  // namespace loom::xex
