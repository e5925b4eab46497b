// Cost of a full screen of UI text: 22 lines of 23 glyphs at size 20 (a colour code and an icon
// a line, kerning on) laid out and drawn through the text renderer and the draw pass into a
// null-back-end device. The baseline is the frame's irreducible work done naively in the same
// process: per unit one glyph lookup, one kerning lookup and one quad, one vertex space per quad.
// Each measured case reports x_baseline, its time as a multiple of its baseline's: goals 3x
// (lines), 6x (wrapped paragraphs, width 300) and 1.3x for the draw pass alone against 512 bare
// vertex spaces.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/module_data.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"

namespace {

constexpr int kLines = 22;
// 22 glyphs and an icon a line (506 quads a screen), a colour code and kerned pairs.
const char16_t kLine[] = u"Score ~FF80FF80~AVTo~r 123456 ~~{A}~~ Waves!!";
// What the baseline draws a line of: the same 23 quads, one unit each.
const char16_t kPlainLine[] = u"ScoreAVTo123456AWaves!!";
static_assert(std::size(kPlainLine) - 1 == 23);

struct Scene {
  std::unique_ptr<loom::gpu::D3DDevice> device;
  std::vector<game::TextRef> refs;
};

Scene& TheScene() {
  static Scene scene = [] {
    game::md::LoadSynthetic();
    spdlog::set_level(spdlog::level::off);
    game::TextRenderer& text = game::Text();
    game::FontFace& face = text.faces[0];
    face.textureWidth = face.textureHeight = 1024;
    face.nominalSize = 32;
    for (uint16_t c = 0x21; c < 0x7F; ++c) {
      game::FontGlyph g{};
      g.code = c;
      g.width = 14;
      g.advance = 16;
      face.glyphs.push_back(g);
    }
    for (uint16_t a = u'A'; a <= u'Z'; ++a) face.pairs.push_back({a, u'V', -2, 0});
    face.BuildLookups();
    text.faceCount = 1;
    game::TextIcon icon{};
    icon.name = {u'{', u'A', u'}'};
    icon.colour = 0xFFFFFFFFu;
    text.SetIcons({icon});
    loom::gpu::DeviceConfig config;
    config.backend = loom::gpu::CreateNullBackend();
    config.recordCalls = false;
    Scene s;
    s.device = loom::gpu::CreateDevice(std::move(config));
    game::DrawList().device = s.device.get();
    return s;
  }();
  return scene;
}

void DrawScreen(float boxWidth) {
  game::TextRenderer& text = game::Text();
  game::DrawList().BeginFrame();
  text.ResetPool();
  const std::array<uint32_t, 4> white = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (int i = 0; i < kLines; ++i) {
    const game::TextRef ref = text.FormatToPool(kLine, {});
    text.transform = game::Matrix::Identity();
    text.transform.m[3][1] = static_cast<float>(i) * 21.0f;
    text.DrawElementText(white, ref, 0, 0, 20.0f, boxWidth, 1.0f, game::UIRenderState{});
  }
  game::DrawList().Draw();
}

// The baseline: per unit one glyph and one kerning lookup and one quad, one vertex space each.
void NaiveScreen(Scene& scene) {
  const game::FontFace& face = game::Text().faces[0];
  const size_t units = std::char_traits<char16_t>::length(kPlainLine);
  float pen = 0.0f;
  for (int i = 0; i < kLines; ++i) {
    for (size_t k = 0; k < units; ++k) {
      const game::FontGlyph* g = face.FindGlyph(kPlainLine[k]);
      pen += face.Kerning(kPlainLine[k], kPlainLine[k + 1]);
      game::UIQuad quad{};
      quad.SetRect({pen, static_cast<float>(i), 0.0f}, game::Matrix::Identity(), 10.0f, 20.0f,
                   0.0f, 0.0f, g != nullptr ? g->texRight : 0.0f, 0.1f);
      void* space = scene.device->BeginVertices(loom::gpu::kQuadList, 4, 32);
      std::memcpy(space, quad.vertices.data(), sizeof(quad.vertices));
      scene.device->EndVertices();
      pen += 10.0f;
    }
  }
  benchmark::DoNotOptimize(pen);
}

// The draw pass's floor: 512 bare vertex spaces of one quad each.
void BareVertexSpaces(Scene& scene) {
  game::UIQuad quad{};
  for (uint32_t i = 0; i < game::kUIDrawListQuads; ++i) {
    void* space = scene.device->BeginVertices(loom::gpu::kQuadList, 4, 32);
    std::memcpy(space, quad.vertices.data(), sizeof(quad.vertices));
    scene.device->EndVertices();
  }
}

using fwk::bench::Clock;

// Runs `work` under the benchmark's timer and reports its time as a multiple of `baseline`'s.
template <typename Work, typename Baseline>
void Measure(benchmark::State& state, Work work, Baseline baseline) {
  const double floor = fwk::bench::SecondsPerRun(baseline, 50);
  double total = 0.0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    work();
    total += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.counters["x_baseline"] = total / static_cast<double>(state.iterations()) / floor;
  state.counters["quads"] = game::DrawList().count;
}

void BM_ScreenOfLines(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, [] { DrawScreen(0.0f); }, [&] { NaiveScreen(scene); });
}
BENCHMARK(BM_ScreenOfLines);

void BM_ScreenOfParagraphs(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, [] { DrawScreen(300.0f); }, [&] { NaiveScreen(scene); });
}
BENCHMARK(BM_ScreenOfParagraphs);

void BM_ScreenBaseline(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) NaiveScreen(scene);
}
BENCHMARK(BM_ScreenBaseline);

void BM_DrawPassOnly(benchmark::State& state) {
  Scene& scene = TheScene();
  game::UIDrawList& list = game::DrawList();
  list.BeginFrame();
  game::UIQuad quad{};
  quad.renderState.colours = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (uint32_t i = 0; i < game::kUIDrawListQuads; ++i) list.Add(quad);
  Measure(state, [&] { list.Draw(); }, [&] { BareVertexSpaces(scene); });
}
BENCHMARK(BM_DrawPassOnly);

void BM_DrawPassBaseline(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) BareVertexSpaces(scene);
}
BENCHMARK(BM_DrawPassBaseline);

}  // namespace

BENCHMARK_MAIN();
