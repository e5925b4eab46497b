// Resource bundles: textures found by name, texels as the device wants them, and every
// malformed bundle refused whole.
#include "game/render/packed_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime/gpu/d3d_resources.h"
#include "runtime/memory/endian.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tools/common/render_data.h"

namespace game {
namespace {

using loom::memory::WriteBE32;
using tools::BundleResource;

// Builds small resource bundles in memory, serves them through fake game files and checks what
// PackedResource makes of them. One list of resources feeds both tests: the first loads it intact
// and follows lookup, texel conversion and destruction in that order, the second spoils a fresh
// copy in one way per case. A failed Create must leave the object as empty as Destroy does, so
// both tests look at the same accessors afterwards.
constexpr uint32_t kEFail = 0x80004005u;
constexpr uint32_t kDxt5 = 0x1A200054u;
constexpr uint32_t kTiledArgb = 0x18280186u;
constexpr uint32_t kDxt1 = 0x1A200052u;

// The order matters: "Sky" comes before "SKY" so a lookup that ignores case has two candidates,
// and the malformed cases address entries 0 and 1 by position.
std::vector<BundleResource> Resources() {
  // One 4 x 4 compressed block, with bytes 0xA0 to 0xAF, so a changed or shifted first byte shows.
  std::vector<uint8_t> dxt(16);
  for (size_t i = 0; i < dxt.size(); ++i) dxt[i] = static_cast<uint8_t>(0xA0 + i);
  return {
      {"Sky", 0x54583244u, 0x18280086u, 4, 4, 2, tools::SolidTexels(4, 4, 0x80112233u, 2)},
      {"Water.Ripple", 0x54583244u, kDxt5, 4, 4, 1, dxt},
      {"Meta", 0x55534552u, 0, 0, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"SKY", 0x54583244u, 0x18280086u, 2, 2, 1, tools::SolidTexels(2, 2, 0xFF000000u)},
      {"Tiled", 0x54583244u, kTiledArgb, 2, 2, 1, tools::SolidTexels(2, 2, 0xFF00FF00u)},
      {"Old", 0x54583244u, kDxt1, 4, 4, 1, std::vector<uint8_t>(8)},
  };
}

TEST(PackedResourceTest, TexturesAreFoundByNameWithTheirTexelsReady) {
  testing::MemoryGameFiles files;
  files.Add("game:\\t.xpr", tools::BundleFileBytes(Resources()));
  PackedResource bundle;
  ASSERT_EQ(bundle.Create("game:\\t.xpr"), 0u);
  EXPECT_EQ(bundle.entryCount(), 6u);
  // The data part must start on a 4096-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bundle.dataPart()) % 4096, 0u);

  loom::gpu::D3DTexture* sky = bundle.GetResource("sKy");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->width, 4u);  // the first of the two entries named alike
  EXPECT_EQ(sky->levels, 2u);
  uint32_t texel = 0;
  std::memcpy(&texel, reinterpret_cast<const void*>(sky->baseAddress), 4);
  // The texel is read as a host word, so this fails if the file's byte order was left in place.
  EXPECT_EQ(texel, 0x80112233u);
  // The second level, after the first, was turned into host words as well.
  std::memcpy(&texel, reinterpret_cast<const void*>(sky->baseAddress + 16 * 4), 4);
  // The first level is 4 x 4 texels of 4 bytes, so the second starts 64 bytes on.
  EXPECT_EQ(texel, 0x80112233u);

  loom::gpu::D3DTexture* ripple = bundle.GetResource("WATER.RIPPLE");
  ASSERT_NE(ripple, nullptr);
  EXPECT_EQ(*reinterpret_cast<const uint8_t*>(ripple->baseAddress), 0xA0);
  EXPECT_GE(ripple->baseAddress, reinterpret_cast<uintptr_t>(bundle.dataPart()));

  EXPECT_EQ(bundle.GetResource("Meta"), nullptr);   // not a texture
  EXPECT_EQ(bundle.GetResource("Tiled"), nullptr);  // refused layouts find nothing
  EXPECT_EQ(bundle.GetResource("Old"), nullptr);
  EXPECT_EQ(bundle.GetResource("Missing"), nullptr);
  EXPECT_EQ(bundle.GetResource(nullptr), nullptr);

  // Destroy returns the bundle to its empty state, where a lookup finds nothing, and a second call
  // changes nothing.
  bundle.Destroy();
  EXPECT_EQ(bundle.entryCount(), 0u);
  EXPECT_EQ(bundle.dataPart(), nullptr);
  EXPECT_EQ(bundle.GetResource("Sky"), nullptr);
  bundle.Destroy();
  EXPECT_EQ(bundle.headerSize(), 0u);
}

TEST(PackedResourceTest, MalformedBundlesAreRefusedWhole) {
  using Edit = std::function<void(tools::BundleLayout&, std::vector<uint8_t>&)>;
  // Entries follow the 12-byte file header and the 4-byte count, 16 bytes each. Entry 1, word 3 is
  // at 12 + 4 + 16 + 12 = 44.
  auto entryWord = [](std::vector<uint8_t>& file, uint32_t entry, uint32_t word, uint32_t value) {
    WriteBE32(file.data() + 12 + 4 + entry * 16 + word * 4, value);
  };
  struct Case {
    const char* name;
    Edit edit;
    testing::MemoryFileFaults faults = {};
  };
  // The overflowing count is 0x10000000: times 16 bytes an entry it is 2^32, which wraps to 0 in
  // 32 bits and would then seem to fit.
  const Case cases[] = {
      {"shorter than its file header", [](auto&, auto& f) { f.resize(8); }},
      {"bad magic", [](auto&, auto& f) { f[3] = '3'; }},
      {"header part past the file", [](auto&, auto& f) { WriteBE32(f.data() + 4, 0x7FFFFFF0u); }},
      {"data part past the file",
       [](auto& l, auto& f) { WriteBE32(f.data() + 8, static_cast<uint32_t>(l.data.size() + 1)); }},
      {"a count whose entries overflow 32 bits",
       [](auto&, auto& f) { WriteBE32(f.data() + 12, 0x10000000u); }},
      {"a name past the header part",
       [&](auto& l, auto& f) { entryWord(f, 1, 3, static_cast<uint32_t>(l.header.size())); }},
      {"a name without its NUL",
       [](auto& l, auto& f) {
         // The last name runs to the end of the header part.
         while (l.header.back() == 0) l.header.pop_back();
         // The trimming changed only the layout, so the file bytes are built again from it.
         f = tools::BundleFileBytes(l);
       }},
      {"a texture header past the header part",
       [&](auto& l, auto& f) { entryWord(f, 0, 1, static_cast<uint32_t>(l.header.size() - 8)); }},
      {"texels past the data part",
       [](auto& l, auto& f) {
         WriteBE32(f.data() + 12 + l.headerOffsets[0] + 4, 64);  // width 64 of a 4-wide picture
       }},
      {"a short read", [](auto&, auto&) {}, {.shortReadBy = 1}},
  };
  for (const Case& c : cases) {
    // Laid out anew for each case, so one edit never carries over into the next.
    tools::BundleLayout layout = tools::LayBundle(Resources());
    std::vector<uint8_t> file = tools::BundleFileBytes(layout);
    c.edit(layout, file);
    testing::MemoryGameFiles files;
    files.Add("game:\\t.xpr", file, c.faults);
    PackedResource bundle;
    EXPECT_EQ(bundle.Create("game:\\t.xpr"), kEFail) << c.name;
    EXPECT_EQ(bundle.entryCount(), 0u) << c.name;
    EXPECT_EQ(bundle.dataPart(), nullptr) << c.name;
    EXPECT_EQ(bundle.GetResource("Sky"), nullptr) << c.name;
  }
  testing::MemoryGameFiles none;
  PackedResource bundle;
  EXPECT_EQ(bundle.Create("game:\\missing.xpr"), kEFail);
}

}  // namespace
}  // namespace game
