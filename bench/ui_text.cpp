// Cost of a full screen of UI text: 22 lines of 23 glyphs at size 20 (a colour code and an icon
// a line, kerning on) laid out and drawn through the text renderer and the draw pass into a
// null-back-end device. The baseline is the frame's irreducible work done naively in the same
// process: per unit one glyph lookup, one kerning lookup and one quad, one vertex space per quad.
// Read the results as ratios to the baseline: goals 3x (lines), 6x (wrapped paragraphs, width
// 300) and 1.3x for the draw pass alone against 512 bare vertex spaces.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"

namespace {

constexpr int kLines = 22;
const char16_t kLine[] = u"Score ~FF80FF80~AVTo~r 12 ~~{A}~~ Wave!";  // 23 glyphs, a code, an icon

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

void BM_ScreenOfLines(benchmark::State& state) {
  TheScene();
  for (auto _ : state) DrawScreen(0.0f);
  state.counters["quads"] = game::DrawList().count;
}
BENCHMARK(BM_ScreenOfLines);

void BM_ScreenOfParagraphs(benchmark::State& state) {
  TheScene();
  for (auto _ : state) DrawScreen(300.0f);
}
BENCHMARK(BM_ScreenOfParagraphs);

// The baseline: per unit one glyph and one kerning lookup and one quad, one vertex space each.
void BM_ScreenBaseline(benchmark::State& state) {
  Scene& scene = TheScene();
  const game::FontFace& face = game::Text().faces[0];
  const size_t units = std::char_traits<char16_t>::length(kLine);
  for (auto _ : state) {
    float pen = 0.0f;
    for (int i = 0; i < kLines; ++i) {
      for (size_t k = 0; k < units; ++k) {
        const game::FontGlyph* g = face.FindGlyph(kLine[k]);
        pen += face.Kerning(kLine[k], kLine[k + 1]);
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
}
BENCHMARK(BM_ScreenBaseline);

void BM_DrawPassOnly(benchmark::State& state) {
  TheScene();
  game::UIDrawList& list = game::DrawList();
  list.BeginFrame();
  game::UIQuad quad{};
  quad.renderState.colours = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (uint32_t i = 0; i < game::kUIDrawListQuads; ++i) list.Add(quad);
  for (auto _ : state) list.Draw();
}
BENCHMARK(BM_DrawPassOnly);

void BM_DrawPassBaseline(benchmark::State& state) {
  Scene& scene = TheScene();
  game::UIQuad quad{};
  for (auto _ : state) {
    for (uint32_t i = 0; i < game::kUIDrawListQuads; ++i) {
      void* space = scene.device->BeginVertices(loom::gpu::kQuadList, 4, 32);
      std::memcpy(space, quad.vertices.data(), sizeof(quad.vertices));
      scene.device->EndVertices();
    }
  }
}
BENCHMARK(BM_DrawPassBaseline);

}  // namespace

BENCHMARK_MAIN();
