/*
 * Loads a bundle file into two blocks, a header part in a vector and a data part in physical
 * memory, then turns the texture entries into device texture headers that point into the data
 * part. Create checks sizes and offsets before it uses them; once loading has begun, a failure
 * goes through one exit that calls Destroy, so no half-built bundle stays behind. GetResource then
 * only searches the finished entries. Texture pointers it returns stay valid until Destroy,
 * because both the headers and the texels belong to the bundle.
 */
#include "game/render/packed_resource.h"

#include <cstring>

#include "game/foundation/game_files.h"
#include "runtime/gpu/d3d_resources.h"
#include "runtime/gpu/texture_format.h"
#include "runtime/kernel/system_api.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using loom::memory::ReadBE32;

constexpr uint32_t kFail = 0x80004005u;
constexpr uint32_t kEntrySize = 16;
constexpr uintptr_t kDataAlignment = 4096;

// A short read counts as failure even when Read itself succeeds. Counts beyond 32 bits are refused
// before the cast could cut them down.
bool ReadExactly(GameFile& file, void* destination, uint64_t count) {
  uint32_t read = 0;
  return count <= UINT32_MAX && file.Read(destination, static_cast<uint32_t>(count), &read) &&
         read == count;
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// A name inside the header part, ended there by a NUL.
bool NameAt(const std::vector<uint8_t>& part, uint32_t offset, std::string* name) {
  // Guards the subtraction below: with the offset inside the part, memchr searches only what is
  // left of it, and a name with no NUL before the end is rejected.
  if (offset >= part.size()) return false;
  const void* end = std::memchr(part.data() + offset, 0, part.size() - offset);
  if (end == nullptr) return false;
  name->assign(reinterpret_cast<const char*>(part.data() + offset),
               static_cast<const uint8_t*>(end) - (part.data() + offset));
  return true;
}

bool Accepted(const gpu::FormatInfo& info) {
  return !info.tiled &&
         (info.layout == gpu::TexelLayout::kARGB8 || info.layout == gpu::TexelLayout::kABGR16 ||
          info.layout == gpu::TexelLayout::kDXT5);
}

}  // namespace

PackedResource::PackedResource() = default;
PackedResource::~PackedResource() { Destroy(); }

uint32_t PackedResource::Create(std::string_view path) {
  std::unique_ptr<GameFile> file = GameFiles().Open(path, FileOpenMode::kRead);
  if (file == nullptr) return kFail;
  uint8_t head[12];
  if (!ReadExactly(*file, head, sizeof(head)) || ReadBE32(head) != kBundleMagic) return kFail;
  const uint32_t h = ReadBE32(head + 4);
  const uint32_t d = ReadBE32(head + 8);
  // Used from here on instead of a plain return, since members are about to be filled. The
  // failures above it have stored nothing yet.
  auto refuse = [&](const char* why) {
    LOOM_LOG_WARN("render", "bundle {} refused: {}", path, why);
    Destroy();
    return kFail;
  };
  // Summed in 64 bits so that huge sizes cannot wrap around and pass. Checking against the file
  // size first also keeps a corrupt header from causing a huge allocation.
  if (uint64_t{12} + h + d > file->Size()) return refuse("its parts run past the file");
  if (h < 4) return refuse("no resource count");
  header_part_.resize(h);
  header_size_ = h;
  data_size_ = d;
  // An empty data part still asks for one byte, so null can only mean that the allocation failed.
  data_part_ = static_cast<uint8_t*>(loom::kernel::XPhysicalAlloc(
      d != 0 ? d : 1, UINTPTR_MAX, kDataAlignment, loom::kernel::kPageReadWrite));
  if (data_part_ == nullptr) return refuse("no memory for the data part");
  if (!ReadExactly(*file, header_part_.data(), h) || !ReadExactly(*file, data_part_, d)) {
    return refuse("a short read");
  }
  const uint32_t count = ReadBE32(header_part_.data());
  // The 64-bit product matters: a count of 0x10000000 times 16 would wrap to 0 in 32 bits and
  // pass.
  if (uint64_t{4} + uint64_t{count} * kEntrySize > h) return refuse("entries past the header part");
  entries_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = header_part_.data() + 4 + size_t{i} * kEntrySize;
    Entry& entry = entries_[i];
    entry.type = ReadBE32(e);
    entry.headerOffset = ReadBE32(e + 4);
    if (!NameAt(header_part_, ReadBE32(e + 12), &entry.name)) {
      return refuse("a name outside the header part");
    }
    // Only the upper two characters of the type are compared. Skipped entries keep their name and
    // a null texture.
    if ((entry.type >> 16) != 0x5458u) continue;  // "TX": the others are carried as they are
    if (uint64_t{entry.headerOffset} + kBundleTextureHeaderSize > h) {
      return refuse("a texture header outside the header part");
    }
    const uint8_t* t = header_part_.data() + entry.headerOffset;
    const uint32_t format = ReadBE32(t);
    const uint32_t width = ReadBE32(t + 4);
    const uint32_t height = ReadBE32(t + 8);
    const uint32_t levels = ReadBE32(t + 12);
    const uint32_t base = ReadBE32(t + 20);
    const uint32_t mip = ReadBE32(t + 24);
    const gpu::FormatInfo info = gpu::DescribeFormat(format);
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || levels > 14) {
      return refuse("a texture of no or impossible size");
    }
    // Carried, but its texels are not looked at.
    if (!Accepted(info) ||
        (ReadBE32(t + 16) != 0 && ReadBE32(t + 16) != gpu::LevelPitch(info, width))) {
      LOOM_LOG_WARN("render",
                    "bundle {}: texture {} has format {:08X} or a row pitch that is not drawn",
                    path, entry.name, format);
      continue;
    }
    auto texture = std::make_unique<gpu::D3DTexture>();
    uint32_t baseSize = 0;
    uint32_t mipSize = 0;
    // The header is built with plain offsets into the data part, and the call reports the sizes of
    // level 0 and of the smaller levels, which the range check below needs.
    gpu::XGSetTextureHeader(width, height, levels, 0, format, 0, base, mip, 0, texture.get(),
                            &baseSize, &mipSize);
    // End of the smaller levels. With base 4096, baseSize 8192 and mipSize 2048, a mip offset of 0
    // gives 14336, while a mip offset of 16384 gives 18432.
    const uint64_t chainEnd =
        mip != 0 ? uint64_t{mip} + mipSize : uint64_t{base} + baseSize + mipSize;
    if (uint64_t{base} + baseSize > d || chainEnd > d) {
      return refuse("texture levels outside the data part");
    }
    if (info.layout == gpu::TexelLayout::kARGB8) {
      // Big-endian words in the file, host words for the device.
      auto swapWords = [this](uint64_t from, uint64_t to) {
        // Rewrites the texels in place, so it may run only after the range check above has passed.
        for (uint64_t at = from; at + 4 <= to; at += 4) {
          const uint32_t w = ReadBE32(data_part_ + at);
          std::memcpy(data_part_ + at, &w, 4);
        }
      };
      swapWords(base, uint64_t{base} + baseSize);
      swapWords(mip != 0 ? mip : uint64_t{base} + baseSize, chainEnd);
    }
    // Turns the base and mip offsets into addresses. The data part must not move after this.
    gpu::XGOffsetBaseTextureAddress(texture.get(), reinterpret_cast<uintptr_t>(data_part_),
                                    reinterpret_cast<uintptr_t>(data_part_));
    // Stored last, so an entry has a texture only if it passed all the checks.
    entry.texture = std::move(texture);
  }
  return 0;
}

gpu::D3DTexture* PackedResource::GetResource(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const Entry& entry : entries_) {
    // The first match ends the search even if its texture is null, so a refused texture hides a
    // later entry of the same name.
    if (SameName(entry.name, name)) return entry.texture.get();
  }
  return nullptr;
}

void PackedResource::Destroy() {
  // The texture headers point into the data part, so they go before it is freed.
  entries_.clear();
  header_part_.clear();
  if (data_part_ != nullptr) loom::kernel::XPhysicalFree(data_part_);
  data_part_ = nullptr;
  header_size_ = 0;
  data_size_ = 0;
}

PackedResource& SceneTextures() {
  static PackedResource bundle;
  return bundle;
}

}  // namespace game
