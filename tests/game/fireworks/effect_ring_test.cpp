/*
 * Exercises the command ring from both ends: what a push writes and where it leaves the write
 * index, then how dispatch takes one command and applies it to a particle system. The push tests
 * need a ring alone, while the dispatch tests read results from the fixture's system. Setting the
 * indices by hand reaches the wrap and the full ring without filling it first. A push returns 1
 * or, when refused, 0; dispatch returns 1 for a consumed command and 0 for an empty ring.
 */
#include "game/fireworks/effect_ring.h"

#include <gtest/gtest.h>

#include <memory>

#include "fireworks_fixture.h"

namespace game {
namespace {

using testing::FireworksTest;
using testing::MakeEmitter;

constexpr uint32_t kN = kEffectRingWords;

TEST(RingBufferTest, PushWritesTagSizeAndPaddedPayload) {
  auto ring = std::make_unique<RingBuffer>();
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(RingBufferPush(*ring, 7, bytes, 5), 1u);
  EXPECT_EQ(ring->data[0], 7u);
  EXPECT_EQ(ring->data[1], 5u);
  EXPECT_EQ(ring->writeIndex.load(), 4u);  // two header words, two payload words
}

struct WrapCase {
  const char* name;
  uint32_t read, write, payloadBytes;
  uint32_t result;
  uint32_t writeAfter;
  bool marker;  // a -1 at the old write index
};

TEST(RingBufferTest, PushPlacesWrapsOrRefusesByTheFreeRun) {
  // Eight payload bytes take four words with the header, so 100 becomes 104. From kN - 2 they do
  // not fit, so the command restarts at word 0 and ends at 4, which read index 10 allows and 4 or
  // 0 refuses. From 6 the end would be 10: refused with the read index at 10, because equal
  // indices mean an empty ring, but accepted at 11. The refused wraps leave a marker too, with the
  // write index unmoved.
  const WrapCase cases[] = {
      {"fits before the end", 0, 100, 8, 1, 104, false},
      {"wraps and leaves a marker", 10, kN - 2, 8, 1, 4, true},
      {"at the end wraps without a marker", 10, kN, 8, 1, 4, false},
      {"wrap with read index 0 fails", 0, kN - 2, 8, 0, kN - 2, true},
      {"would meet the read index", 10, 6, 8, 0, 6, false},
      {"wrap that would meet the read index", 4, kN - 2, 8, 0, kN - 2, true},
      {"just below the read index", 11, 6, 8, 1, 10, false},
  };
  for (const WrapCase& c : cases) {
    auto ring = std::make_unique<RingBuffer>();
    ring->readIndex = c.read;
    ring->writeIndex = c.write;
    const uint32_t payload[2] = {0xAAAAAAAA, 0xBBBBBBBB};
    EXPECT_EQ(RingBufferPush(*ring, 3, payload, c.payloadBytes), c.result) << c.name;
    EXPECT_EQ(ring->writeIndex.load(), c.writeAfter) << c.name;
    // A write index of kN is one past the last word, so that case has no word to compare.
    if (c.write < kN) {
      EXPECT_EQ(ring->data[c.write] == kEffectRingWrapMarker, c.marker) << c.name;
    }
  }
}

TEST_F(FireworksTest, DispatchAppliesCommandsInOrderAcrossTheWrap) {
  auto ring = std::make_unique<RingBuffer>();
  EXPECT_EQ(DispatchEffectCommand(*ring, *system_), 0u);

  // Equal indices make the ring empty wherever they stand. Three words before the end cannot hold
  // the header and a view matrix, so the first push has to wrap.
  ring->readIndex = kN - 3;
  ring->writeIndex = kN - 3;
  FrameView view;
  view.time = 2.5f;
  view.view.m[3][1] = 9.0f;
  ASSERT_EQ(RingBufferPush(*ring, kEffectCmdFrame, &view, sizeof(view)), 1u);  // wraps
  const ResetCommand reset{1.0f, 0.0f};
  ASSERT_EQ(RingBufferPush(*ring, kEffectCmdReset, &reset, sizeof(reset)), 1u);
  // Dispatch returns 1 for the unknown tag 99 as well and moves past its payload, so it cannot
  // block later commands.
  const uint32_t unknown = 5;
  ASSERT_EQ(RingBufferPush(*ring, 99, &unknown, 4), 1u);

  EXPECT_EQ(DispatchEffectCommand(*ring, *system_), 1u);
  EXPECT_EQ(system_->frameView.time, 2.5f);
  EXPECT_EQ(system_->frameView.view.m[3][1], 9.0f);
  EXPECT_EQ(DispatchEffectCommand(*ring, *system_), 1u);
  EXPECT_EQ(system_->previousTime, 1.0f);
  EXPECT_EQ(system_->timeScale, 0.0f);  // a scale of 0 freezes the clock
  EXPECT_EQ(DispatchEffectCommand(*ring, *system_), 1u);
  EXPECT_EQ(DispatchEffectCommand(*ring, *system_), 0u);
  EXPECT_EQ(ring->readIndex.load(), ring->writeIndex.load());
}

TEST_F(FireworksTest, ResetWithANegativeScaleKeepsOne) {
  auto ring = std::make_unique<RingBuffer>();
  // Starting from 3 shows that the reset itself writes the 1.
  system_->timeScale = 3.0f;
  const ResetCommand reset{0.0f, -1.0f};
  RingBufferPush(*ring, kEffectCmdReset, &reset, sizeof(reset));
  DispatchEffectCommand(*ring, *system_);
  EXPECT_EQ(system_->timeScale, 1.0f);
}

TEST_F(FireworksTest, ASpawnFillsASlotAndOneWithoutASlotIsFreed) {
  auto ring = std::make_unique<RingBuffer>();
  SpawnCommand spawn;
  spawn.position[0] = 4.0f;
  spawn.velocity[2] = -1.0f;
  spawn.colour = 0x80FF0000u;
  spawn.duration = 2.0f;
  spawn.mode = kEmitStream;
  spawn.emitter = MakeEmitter(1, 1, &destroyed_);
  ASSERT_EQ(RingBufferPush(*ring, kEffectCmdSpawn, &spawn, sizeof(spawn)), 1u);
  EXPECT_EQ(ring->writeIndex.load(), 2 + (sizeof(SpawnCommand) + 3) / 4);
  DispatchEffectCommand(*ring, *system_);
  ASSERT_EQ(system_->activeSlotCount, 1u);
  const EmitterSlot& slot = *system_->slotTable[0];
  EXPECT_EQ(slot.position[0], 4.0f);
  EXPECT_EQ(slot.velocity[2], -1.0f);
  EXPECT_EQ(slot.colour, 0x80FF0000u);
  EXPECT_EQ(slot.duration, 2.0f);
  EXPECT_EQ(slot.mode, kEmitStream);
  EXPECT_EQ(slot.emitter->refCount, 1);

  // Uses up the remaining slots, so the next spawn is consumed but finds no place.
  while (system_->AllocateSlot() != nullptr) {
  }
  const uint32_t slotsBefore = system_->activeSlotCount;
  spawn.emitter = MakeEmitter(1, 1, &destroyed_);
  RingBufferPush(*ring, kEffectCmdSpawn, &spawn, sizeof(spawn));
  EXPECT_EQ(DispatchEffectCommand(*ring, *system_), 1u);
  EXPECT_EQ(system_->activeSlotCount, slotsBefore);
  EXPECT_EQ(destroyed_, 1);  // the dropped tree, freed on the coordinator
}

}  // namespace
}  // namespace game
