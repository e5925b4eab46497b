// Cost of the device front end: a recorded frame of 2,000 draws with their state changes,
// and the upload of 280,000 particle vertices; each beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/gpu/d3d_api.h"

namespace {

using namespace loom::gpu;

// The buffer size, the draw loop, the memcpy baseline and the rate counter all use this count, so
// they scale together when it changes.
constexpr int kDraws = 2000;
constexpr uint32_t kParticleVertices = 280000;
// Bytes per vertex, which must equal the sum of the declaration in BM_ParticleUpload: 12 + 4 + 8 +
// 4 = 28. One upload is then 280,000 * 28 = 7,840,000 bytes.
constexpr uint32_t kParticleStride = 28;

// The device and the resources one recorded frame binds. Only the device is an owning pointer; the
// others are plain handles made through it, and they keep their values when MakeScene returns the
// scene.
struct FrameScene {
  std::unique_ptr<D3DDevice> device;
  D3DVertexBuffer* vb = nullptr;
  D3DBaseTexture* texture = nullptr;
  D3DVertexDeclaration* decl = nullptr;
  D3DVertexShader* vs = nullptr;
  D3DPixelShader* ps = nullptr;
  D3DSurface* target = nullptr;
};

FrameScene MakeScene() {
  FrameScene s;
  DeviceConfig config;
  config.backend = CreateNullBackend();
  config.recordCalls = false;
  s.device = CreateDevice(std::move(config));
  D3DDevice* d = s.device.get();
  // Four vertices of 20 bytes for each draw: 20 * 4 * 2,000 = 160,000 bytes. The last draw starts
  // at vertex 7,996 and ends exactly at the buffer's end.
  s.vb = D3DDevice_CreateVertexBuffer(d, 20 * 4 * kDraws, 0, 0);
  D3DVertexBuffer_Lock(s.vb, 0, 0, 0);
  D3DVertexBuffer_Unlock(s.vb);
  s.texture = D3DDevice_CreateTexture(d, 64, 64, 1, 1, 0, kFormatARGB8, 0, 3);
  // The offsets pack position (12 bytes), normal (4) and texture coordinate (4) into 20 bytes. The
  // buffer size above and the stride in RecordFrame repeat that 20, so a new element changes all
  // three.
  const D3DVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0, 0},
                                       {0, 12, kDeclPackedNormal, 0, kUsageNormal, 0, 0},
                                       {0, 16, kDeclHalf2, 0, kUsageTexCoord, 0, 0},
                                       kDeclEnd};
  s.decl = D3DDevice_CreateVertexDeclaration(d, elements);
  const auto vsCode = BuildHostShaderContainer(ShaderStage::kVertex, kProbeScreenVertex);
  const auto psCode = BuildHostShaderContainer(ShaderStage::kPixel, kProbeTexturedCopyPixel);
  s.vs = D3DDevice_CreateVertexShader(d, vsCode.data());
  s.ps = D3DDevice_CreatePixelShader(d, psCode.data());
  D3DSurfaceParameters params;
  s.target = D3DDevice_CreateSurface(d, 1024, 512, kFormatARGB8, 1, &params);
  return s;
}

// One frame as the scene pass makes it: per draw a texture, a few states and constants.
void RecordFrame(FrameScene& s) {
  // Target, declaration, shaders and stream are bound once per frame; only the calls inside the
  // loop are paid for 2,000 times.
  D3DDevice* d = s.device.get();
  D3DDevice_SetRenderTarget(d, 0, s.target);
  D3DDevice_SetVertexDeclaration(d, s.decl);
  D3DDevice_SetVertexShader(d, s.vs);
  D3DDevice_SetPixelShader(d, s.ps);
  D3DDevice_SetStreamSource(d, 0, s.vb, 0, 20);
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Bits of the index choose the states, so alpha test flips on each draw, culling every second
  // and blending every fourth, and the pattern repeats after eight. Draw 5 (binary 101) has alpha
  // test on, counter-clockwise culling and alpha blending.
  for (int i = 0; i < kDraws; ++i) {
    D3DDevice_SetTexture(d, 0, s.texture);
    D3DDevice_SetRenderState_AlphaTestEnable(d, i & 1);
    D3DDevice_SetRenderState_CullMode(d, (i & 2) != 0 ? kCullNone : kCullCounterClockwise);
    D3DDevice_SetBlendState(d, 0, (i & 4) != 0 ? kBlendWordAlpha : kBlendWordOpaque);
    // Four registers of four floats, the whole matrix. The values never change, yet they are set
    // again for each draw so that constant traffic is part of the cost.
    D3DDevice_SetVertexShaderConstantF(d, 0, matrix, 4);
    D3DDevice_DrawVertices(d, kQuadList, static_cast<uint32_t>(i) * 4, 4);
  }
  D3DDevice_Swap(d, s.texture, nullptr);
}

void BM_FrameOf2000Draws(benchmark::State& state) {
  // Built before the loop, so creating the device and its resources is not timed.
  FrameScene s = MakeScene();
  for (auto _ : state) {
    RecordFrame(s);
  }
  // kIsRate divides the total by the elapsed time, so the counter reads as draws per second.
  state.counters["draws"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDraws,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameOf2000Draws);

// The baseline: a memcpy of the bytes the frame's packets carry (state, constants, draws).
void BM_FrameBaselineMemcpy(benchmark::State& state) {
  // A hand-kept sum of 96 + 32 + 16 + 64 + 24 = 232 bytes per draw, 464,000 per frame. It does not
  // follow RecordFrame by itself when calls are added there or removed.
  const size_t bytes = size_t{kDraws} * (24 * 4 + 32 + 16 + 64 + 24);
  std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    // Makes the compiler treat the copied bytes as read, so it cannot drop the repeated copies.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameBaselineMemcpy);

void BM_ParticleUpload(benchmark::State& state) {
  DeviceConfig config;
  config.backend = CreateNullBackend();
  config.recordCalls = false;
  auto device = CreateDevice(std::move(config));
  D3DDevice* d = device.get();
  std::vector<uint8_t> memory(size_t{kParticleVertices} * kParticleStride, 3);
  D3DVertexBuffer header;
  // The header only describes the vertices; their bytes stay in the vector, which must keep its
  // size and place while the loop draws from it.
  XGSetVertexBufferHeader(static_cast<uint32_t>(memory.size()), 0, 0, 0, &header);
  XGOffsetResourceAddress(&header, memory.data());
  const D3DVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0, 0},
                                       {0, 12, kDeclColour, 0, kUsageColour, 0, 0},
                                       {0, 16, kDeclFloat2, 0, kUsageTexCoord, 0, 0},
                                       {0, 24, kDeclFloat1, 0, kUsageTexCoord, 1, 0},
                                       kDeclEnd};
  D3DDevice_SetVertexDeclaration(d, D3DDevice_CreateVertexDeclaration(d, elements));
  for (auto _ : state) {
    D3DDevice_SetStreamSource(d, 0, &header, 0, kParticleStride);
    D3DDevice_DrawVertices(d, kQuadList, 0, kParticleVertices);
    // Flushed inside the loop, so each iteration pays for its own draw instead of letting work
    // pile up across iterations.
    device->Flush();
  }
  // Counts the same bytes per iteration as the memcpy baseline below, so the two throughput
  // figures compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(memory.size()));
}
BENCHMARK(BM_ParticleUpload);

void BM_ParticleBaselineMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(size_t{kParticleVertices} * kParticleStride, 3);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_ParticleBaselineMemcpy);

}  // namespace

BENCHMARK_MAIN();
