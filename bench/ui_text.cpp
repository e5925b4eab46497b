// Cost of a full screen of UI text: 22 lines of 23 glyphs at size 20 (a colour code and an icon
// a line, kerning on) laid out and drawn through the text renderer and the draw pass into a
// null-back-end device. The baseline is the frame's irreducible work done naively in the same
// process: per unit one glyph lookup, one kerning lookup and one quad, one vertex space per quad.
// Each measured case reports x_baseline, its time as a multiple of its baseline's: goals 3x
// (lines), 6x (wrapped paragraphs, width 300) and 1.3x for the draw pass alone against 512 bare
// vertex spaces. The HUD frame (two meters, four prompts, a flash, 256 particle spawns and a
// 10-row, 6-column leaderboard page) is measured against the same quads built and sent one by one
// with bare vertex spaces: goal 3x.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/flow/session_settings.h"
#include "game/module_data.h"
#include "game/ui/button_prompt_element.h"
#include "game/ui/leaderboard_element.h"
#include "game/ui/meter_bar_element.h"
#include "game/ui/particle_emitter_element.h"
#include "game/ui/press_flash_element.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_particle_pool.h"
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
      quad.SetRect({pen, static_cast<float>(i), 0.0f}, game::Matrix::Identity(), 10.0f, 20.0f, 0.0f,
                   0.0f, g != nullptr ? g->texRight : 0.0f, 0.1f);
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
  Measure(
      state, [] { DrawScreen(0.0f); }, [&] { NaiveScreen(scene); });
}
BENCHMARK(BM_ScreenOfLines);

void BM_ScreenOfParagraphs(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(
      state, [] { DrawScreen(300.0f); }, [&] { NaiveScreen(scene); });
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
  Measure(
      state, [&] { list.Draw(); }, [&] { BareVertexSpaces(scene); });
}
BENCHMARK(BM_DrawPassOnly);

void BM_DrawPassBaseline(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) BareVertexSpaces(scene);
}
BENCHMARK(BM_DrawPassBaseline);

// The HUD's element types and a leaderboard page, set up as their loaders would leave them.
struct HudFrame {
  HudFrame() {
    for (game::MeterBarElement* meter : {&meters[0], &meters[1]}) {
      meter->size = {280.0f, 24.0f, 0.0f};
      meter->fillSize = meter->shapeSize = {1.0f, 1.0f, 0.0f};
    }
    meters[1].player = 1;
    for (size_t k = 0; k < 4; ++k) prompts.buttons[k].position = {560.0f + 30.0f * k, 400.0f, 0.0f};
    prompts.size = {28.0f, 28.0f, 0.0f};
    flash.size = {64.0f, 64.0f, 0.0f};
    emitter.size = {100.0f, 40.0f, 0.0f};
    emitter.emitInterval = 0.01f;
    emitter.lifeBase = 1.0f;
    board.state = game::LeaderboardState::kReady;
    board.rowsPerPage = 10;
    board.rowSpacing = 20.0f;
    board.rows.assign(10, game::LeaderboardRow{});
    for (uint32_t i = 0; i < 10; ++i) {
      game::LeaderboardRow& row = board.rows[i];
      row.rank = 1 + i;
      row.rating = 100000 + 777 * i;
      row.name = {u'P', u'l', u'a', u'y', u'e', u'r'};
      row.values[0].columnId = 2;
      row.values[0].value.int32 = static_cast<int32_t>(i % 9);
      row.count = 1;
      board.pairs.PushBack({i, row.rank});
    }
    for (int32_t kind : {6, 8, 0, 7, 6, 8}) {
      game::LeaderboardColumn column;
      column.kind = kind;
      column.startTime = game::md::Data().kNegativeUnit;
      board.columns.push_back(column);
    }
  }

  // One frame: every element's update and render, then the draw pass.
  void Draw(uint32_t frame) {
    game::DrawList().BeginFrame();
    game::Text().ResetPool();
    game::UIParticles().Clear();
    // A meter that moves every frame rebuilds its fill.
    game::Session().players[0].meter = game::md::Data().meterMax * (frame % 2 == 0 ? 0.4f : 0.6f);
    for (game::MeterBarElement& meter : meters) meter.Render();
    prompts.Update(1.0f / 60.0f);
    prompts.Render();
    flash.Update(1.0f / 60.0f);
    flash.Render();
    emitter.emitTimer = -2.56f;
    emitter.Render();
    board.Render();
    game::DrawList().Draw();
  }

  std::array<game::MeterBarElement, 2> meters;
  game::ButtonPromptElement prompts;
  game::PressFlashElement flash;
  game::ParticleEmitterElement emitter;
  game::LeaderboardElement board;
};

// The baseline of the HUD frame: as many quads as it queues, each placed and sent alone.
void NaiveQuads(Scene& scene, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    game::UIQuad quad{};
    quad.SetRect({static_cast<float>(i), 0.0f, 0.0f}, game::Matrix::Identity(), 10.0f, 20.0f, 0.0f,
                 0.0f, 0.1f, 0.1f);
    void* space = scene.device->BeginVertices(loom::gpu::kQuadList, 4, 32);
    std::memcpy(space, quad.vertices.data(), sizeof(quad.vertices));
    scene.device->EndVertices();
  }
}

void BM_HudElementTypes(benchmark::State& state) {
  Scene& scene = TheScene();
  static HudFrame hud;
  uint32_t frame = 0;
  hud.Draw(frame++);
  const uint32_t quads = game::DrawList().count;
  Measure(
      state, [&] { hud.Draw(frame++); }, [&] { NaiveQuads(scene, quads); });
}
BENCHMARK(BM_HudElementTypes);

}  // namespace

BENCHMARK_MAIN();
