/*
 * Covers the two parts of an emitter that carry logic of their own: the colour ramp and the
 * reference counting. Ramp keys are given as durations and looked up by time, with a fade from one
 * key to the next. An EmitterRef counts on its emitter and on that emitter's children, so the
 * tests build small trees, drop references in different orders and count destroyed shapes to see
 * what was freed.
 */
#include "game/fireworks/emitter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fireworks_fixture.h"

namespace game {
namespace {

using testing::CountingShape;
using testing::FireworksTest;
using testing::MakeEmitter;

using Colour = std::array<float, 4>;

TEST(ColourRampTest, KeysAccumulateEndTimesAndANinthIsIgnored) {
  ColourRamp ramp;
  // Eight keys of 0.125 end at exactly 1.0; the ninth finds the ramp full, so the last key keeps
  // colour 7.
  for (int i = 0; i < 9; ++i) ramp.AddKey(0.125f, {static_cast<float>(i), 0, 0, 0});
  EXPECT_EQ(ramp.count, 8);
  EXPECT_FLOAT_EQ(ramp.keys[0].endTime, 0.125f);
  EXPECT_FLOAT_EQ(ramp.keys[7].endTime, 1.0f);
  EXPECT_FLOAT_EQ(ramp.keys[7].colour[0], 7.0f);
}

TEST(ColourRampTest, EvaluatesFadesJumpsAndHolds) {
  ColourRamp fade;
  fade.AddKey(0.5f, {1, 0, 0, 1});
  fade.AddKey(0.5f, {0, 1, 0, 0});
  EXPECT_EQ(fade.Evaluate(0.0f), (Colour{1, 0, 0, 1}));
  // 0.25 is halfway through the first key's 0.5, which gives half of each colour.
  EXPECT_EQ(fade.Evaluate(0.25f), (Colour{0.5f, 0.5f, 0, 0.5f}));
  EXPECT_EQ(fade.Evaluate(0.75f), (Colour{0, 1, 0, 0}));  // past the fade: the last key held

  ColourRamp jump;
  jump.AddKey(0.0f, {1, 1, 1, 1});
  jump.AddKey(1.0f, {0, 0, 0, 1});
  // A key of length 0 has no fade to evaluate, so time 0 already yields the second key's colour.
  EXPECT_TRUE(std::isinf(jump.keys[0].invDuration));
  EXPECT_EQ(jump.Evaluate(0.0f), (Colour{0, 0, 0, 1}));

  ColourRamp one;
  one.AddKey(0.3f, {0.2f, 0.4f, 0.6f, 0.8f});
  EXPECT_EQ(one.Evaluate(0.0f), one.Evaluate(5.0f));

  ColourRamp empty;
  EXPECT_EQ(empty.Evaluate(0.5f), (Colour{0, 0, 0, 0}));
}

TEST_F(FireworksTest, AFreshEmitterHoldsTheConstructorValues) {
  Emitter e;
  EXPECT_EQ(e.startSize, 0.0f);
  EXPECT_EQ(e.emitAmount, 0.0f);
  EXPECT_EQ(e.gravity, md::Data().kParticleGravity);
  EXPECT_EQ(e.shape, nullptr);
  EXPECT_EQ(e.flags, 0u);
  EXPECT_EQ(e.refCount, 0);
  EXPECT_EQ(e.colourRamp.count, 0);
}

TEST_F(FireworksTest, ReferencesCountTheWholeTreeAndTheLastDropFreesIt) {
  int destroyed = 0;
  Emitter* root = MakeEmitter(1, 1, &destroyed);
  Emitter* trail = MakeEmitter(1, 1, &destroyed);
  Emitter* expiry = MakeEmitter(1, 1, &destroyed);
  root->SetChildren(trail, expiry);
  EXPECT_EQ(root->flags, kEmitterHasTrail | kEmitterHasExpiry);
  EXPECT_EQ(trail->refCount, 1);
  {
    EmitterRef a(root);
    EmitterRef b = a;
    EXPECT_EQ(root->refCount, 2);
    // One count comes from the parent's link and one from each of the two references to the root.
    EXPECT_EQ(trail->refCount, 3);
    EXPECT_EQ(expiry->refCount, 3);
    a.Reset();
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 3);  // each shape once: root, then its children
}

TEST_F(FireworksTest, AChildOfTwoParentsLivesUntilBothAreGone) {
  int destroyed = 0;
  Emitter* child = MakeEmitter(1, 1, &destroyed);
  EmitterRef direct(child);
  Emitter* parentA = MakeEmitter(1, 1, &destroyed);
  Emitter* parentB = MakeEmitter(1, 1, &destroyed);
  parentA->trailEmitter.Assign(child);  // links are made before anything holds the parents
  parentB->trailEmitter.Assign(child);
  EmitterRef first(parentA);
  EmitterRef second(parentB);
  // The child starts this line with five counts: direct, two links, and one through each parent's
  // reference. Each parent dropped takes away two, which leaves the one held by direct.
  first.Reset();
  second.Reset();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(child->refCount, 1);
  direct.Reset();
  EXPECT_EQ(destroyed, 3);
}

TEST_F(FireworksTest, AssignmentTakesTheNewReferenceBeforeDroppingTheOld) {
  int destroyed = 0;
  EmitterRef ref(MakeEmitter(1, 1, &destroyed));
  // Dropping the old reference first would take the count from 1 to 0 and delete the emitter being
  // assigned.
  ref.Assign(ref.get());  // self-assignment must not free the emitter
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(ref->refCount, 1);
}

}  // namespace
}  // namespace game
