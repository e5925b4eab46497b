/*
 * Plays the Visualiser without a window or real clock, feeding it samples and counting what it
 * launches. It swaps in its own effect ring, neighbours and services, starts the mode, and hands
 * RunHeadlessFireworks a callback that delivers the music due, runs one update and returns the
 * camera matrix. The swapped objects live only as long as the call, so the hooks are taken out
 * before it returns.
 */
#include "game/fireworks/visualiser_script.h"

#include <algorithm>
#include <memory>

#include "game/fireworks/chart_script.h"
#include "game/fireworks/effect_ring.h"
#include "game/fireworks/particle_system.h"
#include "game/fireworks/spectrum_analysis.h"
#include "game/fireworks/visualiser.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"

namespace game {
namespace {

constexpr int kBlockFrames = kSpectrumBlockFloats / 2;
constexpr int kBlocksPerFrame = 16;

// The music clock of a fixed frame rate; the Visualiser's other neighbours do nothing here.
class HeadlessNeighbours final : public FlowNeighbours {
 public:
  float UpdateMusicClock(GameInstance& game) override {
    // Both clocks move by exactly 1/60 second per call, however long the frame really takes.
    const float dt = 1.0f / kVisualiserScriptFps;
    game.loopTime = game.loopTime + dt;
    game.songTime = game.songTime + dt;
    return dt;
  }
  void ResetPlayerScoring(SessionSettings&) override {}
  void ResetPlayTimeline(PlayTimeline&) override {}
  void UpdateLoopVoices(LoopVoiceSet&, float) override {}
  void AdvanceShaderTime(float) override {}
};

// The game's own launches, counted.
class CountingServices final : public VisualiserServices {
 public:
  void SpawnEffect(PointSprite& launch, int32_t kind, int32_t colourIndex,
                   int32_t secondColourIndex, float scale, float strength) override {
    // Counted ahead of the forward, so the total is of launches requested, whatever the spawn then
    // does.
    ++launches;
    VisualiserServices::SpawnEffect(launch, kind, colourIndex, secondColourIndex, scale, strength);
  }
  ParameterTable* PickRandomCatalogueEntry(GameInstance& game) override {
    // The special asks for an entry once each time it fires, before it knows whether there is a
    // picture, so this counts firings.
    ++specials;
    return VisualiserServices::PickRandomCatalogueEntry(game);
  }
  uint32_t launches = 0;
  uint32_t specials = 0;
};

}  // namespace

VisualiserScriptSummary PlayVisualiserScript(
    const std::vector<float>& samples, int frames, int workers,
    const std::function<void(const VisualiserScriptFrame&)>& onFrame) {
  GameInstance& game = Game();
  auto ring = std::make_unique<RingBuffer>();
  auto system = std::make_unique<ParticleSystem>();
  system->Init();
  // Saved before the replacement, because the last lines put it back.
  RingBuffer* savedRing = EffectRing();
  EffectRing() = ring.get();
  HeadlessNeighbours neighbours;
  SetNeighbours(&neighbours);
  CountingServices services;
  SetVisualiserServices(&services);

  VisualiserStart(game);
  // Whole blocks only; a shorter remainder at the end of the samples is not played.
  const int64_t blocks = static_cast<int64_t>(samples.size()) / kSpectrumBlockFloats;
  int64_t fed = 0;
  std::vector<float> level(1);
  const auto update = [&](int frame, float) {
    // The music the frame's time has reached, delivered before the mode's update as the UI
    // frame delivers it.
    const int64_t due =
        std::min<int64_t>(blocks, (static_cast<int64_t>(frame) + 1) * kVisualiserScriptRate /
                                      static_cast<int64_t>(kVisualiserScriptFps) / kBlockFrames);
    for (int n = 0; n < kBlocksPerFrame && fed < due; ++n, ++fed) {
      AnalyseMusicSamples(samples.data() + fed * kSpectrumBlockFloats);
    }
    // Read before the update, so the reported level is from the slot as it stood going in.
    const auto slot = static_cast<size_t>(game.spectrumSlot.load() & 1);
    level[0] = game.spectrumLevels[slot].load();
    VisualiserUpdate(game);
    return game.viewRecords[game.currentViewIndex == 1 ? 1 : 0].world;
  };
  RunHeadlessFireworks(*system, *ring, frames, kVisualiserScriptFps, workers, update,
                       [&](const ChartScriptFrame& published) {
                         if (onFrame) {
                           onFrame({published.frame, level[0], services.launches, published.live});
                         }
                       });

  SetVisualiserServices(nullptr);
  SetNeighbours(nullptr);
  EffectRing() = savedRing;
  return {services.launches, services.specials};
}

}  // namespace game
