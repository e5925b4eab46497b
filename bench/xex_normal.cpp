// Cost of normal (LZX) module compression: turning the stored data of a 3 MiB image into the
// image (block digests and LZX decoding), beside a memcpy of the image. Two images: the
// synthetic game module (mostly zeros, as the built data is) and a mixed one whose code, text
// and tables compress about as a title's do. The whole load, mapping included, is there too.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/memory/memory.h"
#include "runtime/xex/xex_header.h"
#include "runtime/xex/xex_image.h"
#include "runtime/xex/xex_module.h"
#include "tools/common/synthetic_module.h"
#include "tools/common/xex_writer.h"

namespace {

namespace xf = loom::xex;

constexpr uint32_t kImageSize = tools::kSyntheticImageSize;  // 3.125 MiB

tools::XexStorage NormalStorage() {
  tools::XexStorage storage;
  storage.compression = xf::Compression::kNormal;
  return storage;
}

const std::vector<uint8_t>& SyntheticModule() {
  static const std::vector<uint8_t> file = [] {
    std::string problem;
    return tools::WriteXex(tools::SyntheticModuleLayout(problem), NormalStorage());
  }();
  return file;
}

// A third code (instruction words from a small set of opcodes with varying fields), a third
// text, a third tables of small numbers with runs of zeros.
const std::vector<uint8_t>& MixedModule() {
  static const std::vector<uint8_t> file = [] {
    tools::XexModuleLayout layout;
    layout.loadAddress = 0x82000000u;
    layout.imageSize = kImageSize;
    layout.sections = {{".rdata", 0x82001000u, kImageSize - 0x1000, xf::SectionKind::kReadOnly}};
    layout.image.assign(kImageSize, 0);
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    const uint32_t opcodes[] = {0x7C0802A6u, 0x38210000u, 0x80010000u, 0x4E800020u,
                                0x90010000u, 0x48000001u, 0x2C030000u, 0x41820000u};
    const std::string words[] = {"shell ", "burst ", "comet ", "fuse ", "crackle ", "\r\n"};
    uint32_t at = 0x1000;
    for (; at < kImageSize / 3; at += 4) {
      const uint32_t word = opcodes[next() % 8] | (next() % 4 == 0 ? next() & 0xFFFF : 0);
      loom::memory::WriteBE32(layout.image.data() + at, word);
    }
    while (at < 2 * kImageSize / 3) {
      for (char c : words[next() % 6]) {
        layout.image[at++] = static_cast<uint8_t>(c);
      }
    }
    for (; at < kImageSize; ++at) {
      layout.image[at] = next() % 3 == 0 ? 0 : static_cast<uint8_t>(next() % 16);
    }
    return tools::WriteXex(layout, NormalStorage());
  }();
  return file;
}

void DecodeImage(benchmark::State& state, const std::vector<uint8_t>& file) {
  xf::XexHeader header;
  xf::XexError error;
  if (xf::ParseXexHeader(file, header, error) != loom::status::kSuccess) {
    state.SkipWithError(error.text.c_str());
    return;
  }
  std::vector<uint8_t> image;
  for (auto _ : state) {
    if (xf::ExtractXexImage(file, header, std::nullopt, image, error) != loom::status::kSuccess) {
      state.SkipWithError(error.text.c_str());
      return;
    }
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.counters["stored_bytes"] = static_cast<double>(file.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}

void BM_DecodeSyntheticModule(benchmark::State& state) { DecodeImage(state, SyntheticModule()); }
BENCHMARK(BM_DecodeSyntheticModule)->Unit(benchmark::kMillisecond);

void BM_DecodeMixedModule(benchmark::State& state) { DecodeImage(state, MixedModule()); }
BENCHMARK(BM_DecodeMixedModule)->Unit(benchmark::kMillisecond);

// The whole load of the mixed module: decoding, section checks, mapping and protection.
void BM_LoadMixedModule(benchmark::State& state) {
  const std::vector<uint8_t>& file = MixedModule();
  loom::memory::Memory memory;
  for (auto _ : state) {
    xf::XexModule module;
    if (xf::LoadXex(file, memory, {}, module) != loom::status::kSuccess) {
      state.SkipWithError("the module does not load");
      return;
    }
    state.PauseTiming();
    while (!memory.regions().empty()) {
      memory.Decommit(memory.regions().front().address);
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_LoadMixedModule)->Unit(benchmark::kMillisecond);

// The baseline: a memcpy of an image of the same size.
void BM_ImageBaselineMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kImageSize, 3);
  std::vector<uint8_t> to(kImageSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kImageSize);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_ImageBaselineMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
