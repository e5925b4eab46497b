// Shared helpers of the spawning tests: a ring the builders push into, a known palette table,
// and the spawn commands decoded back from the ring. Every tree taken from the ring is released
// at the end, so LeakSanitizer catches a builder that loses one.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/fireworks/effect_builders.h"
#include "game/fireworks/effect_ring.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/firework_preset.h"
#include "game/foundation/static_data_file.h"
#include "game/gameplay/chart_tuning.h"
#include "game/module_data.h"

namespace game::testing {

// Palette p, colour c: red p * 16 + c, green 100 + c, blue 200 + p.
inline uint32_t PaletteWord(uint32_t p, uint32_t c) {
  return 0xFF000000u | (p * 16 + c) << 16 | (100 + c) << 8 | (200 + p);
}

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    ring_ = std::make_unique<RingBuffer>();
    saved_ring_ = EffectRing();
    EffectRing() = ring_.get();
    StaticDataFile& table = StaticData();
    table.rows.assign(16, std::vector<uint32_t>(5));
    for (uint32_t p = 0; p < 16; ++p) {
      for (uint32_t c = 0; c < 5; ++c) table.rows[p][c] = PaletteWord(p, c);
    }
    table.rowCount = 16;
    table.columnCount = 5;
    Session().twoPlayerVariant = -1;
    Session().levelIndex = 0;
    CurrentChartTuning().tempo = 2.0f;
    RandomSeed() = 777;
  }

  void TearDown() override {
    for (Emitter* root : roots_) ReleaseUnheldTree(root);
    SetEffectAllocationGate(nullptr);
    EffectRing() = saved_ring_;
    StaticData().rows.clear();
    CurrentChartTuning() = ChartTuning{};
    Session() = SessionSettings{};
  }

  // The spawn commands pushed since the last call; their trees are released at tear-down.
  std::vector<SpawnCommand> Drain() {
    std::vector<SpawnCommand> out;
    uint32_t r = ring_->readIndex.load();
    const uint32_t w = ring_->writeIndex.load();
    while (r != w) {
      if (r >= kEffectRingWords || ring_->data[r] == kEffectRingWrapMarker) r = 0;
      const uint32_t size = ring_->data[r + 1];
      EXPECT_EQ(ring_->data[r], kEffectCmdSpawn);
      EXPECT_EQ(size, sizeof(SpawnCommand));
      SpawnCommand command;
      std::memcpy(static_cast<void*>(&command), &ring_->data[r + 2], sizeof command);
      out.push_back(command);
      Emitter* const root = command.emitter;  // the packed field cannot be bound
      roots_.push_back(root);
      r += 2 + (size + 3) / 4;
    }
    ring_->readIndex.store(r);
    return out;
  }

  // The one command a builder pushed.
  SpawnCommand Single() {
    auto commands = Drain();
    EXPECT_EQ(commands.size(), 1u);
    return commands.empty() ? SpawnCommand{} : commands[0];
  }

  std::unique_ptr<RingBuffer> ring_;
  RingBuffer* saved_ring_ = nullptr;
  std::vector<Emitter*> roots_;
};

// A tier whose values are distinct from each other and from the constants.
inline FireworkPresetTier SampleTier() {
  FireworkPresetTier t;
  t.count = 12;
  t.speedFactor = 3.0f;
  t.power = 1.5f;
  t.lifetime = 2.25f;
  t.colourStyle = 2;
  t.trailFlags = 0x11;
  t.twin = 0;
  t.sizeClass = 4;
  t.spriteIndex = 5;
  t.spinRate = 0.875f;
  t.trailSizeClass = 9;
  t.trailSpriteIndex = 6;
  t.trailSpinRate = 1.125f;
  return t;
}

// Every preset tier set to fill(preset, tier) on top of SampleTier (), put back at the end.
template <typename Fill>
class PresetsOverride {
 public:
  explicit PresetsOverride(Fill fill) : saved_(FireworkPresets()) {
    for (int p = 0; p < kFireworkPresetCount; ++p) {
      for (int t = 0; t < 4; ++t) {
        FireworkPresetTier tier = SampleTier();
        fill(tier, p, t);
        FireworkPresets()[static_cast<size_t>(p)].tiers[static_cast<size_t>(t)] = tier;
      }
    }
  }
  ~PresetsOverride() { FireworkPresets() = saved_; }
  PresetsOverride(const PresetsOverride&) = delete;
  PresetsOverride& operator=(const PresetsOverride&) = delete;

 private:
  FireworkPresetTable saved_;
};

}  // namespace game::testing
