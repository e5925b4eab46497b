/*
 * Checks how effect types get from the registry into a voice's effect chain, and how their
 * parameters are stepped and stored. A type is first registered, then enabled, and after that it
 * can take a chain position and be switched active. Tests that look at the state before enabling
 * register the types themselves; the others start from a registry with everything enabled. The
 * last test builds the submix voices from such a registry and reaches their effects through the
 * voice calls.
 */
#include "game/audio/audio_effects.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/audio/game_audio_fixture.h"

namespace game {
namespace {

namespace xa = loom::audio;
using AudioEffectsTest = testing::GameAudioTest;

AudioEffectRegistry Registered() {
  AudioEffectRegistry registry;
  RegisterAudioEffectTypes(registry);
  for (int32_t i = 0; i < registry.GetCount(); ++i) registry.SetEnabled(i, 1);
  return registry;
}

TEST_F(AudioEffectsTest, TheThreeTypesRegisterAndBuildChainsInOrder) {
  AudioEffectRegistry registry;
  RegisterAudioEffectTypes(registry);
  ASSERT_EQ(registry.GetCount(), 3);
  EXPECT_EQ(registry.GetParamByte(kEchoType, 0), 1);  // the echo holds id 1 first
  EXPECT_EQ(registry.GetParamByte(kEchoType, 1), 0);
  std::array<xa::XAudioEffectChainEntry, kMaxEffectTypes> entries{};
  // Registering alone puts nothing in the chain; a type enters it once it is enabled.
  EXPECT_EQ(registry.BuildChain(entries.data()), 0);
  EXPECT_EQ(registry.SetActive(kEchoType, 1), 0u);  // not registered: refused
  EXPECT_EQ(registry.IsActive(kEchoType), 0u);

  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(registry.SetEnabled(i, 1), 1u);
  EXPECT_EQ(registry.GetChainIndex(kSpectrumTapType), 2);
  EXPECT_EQ(registry.BuildChain(entries.data()), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[static_cast<size_t>(i)].effectId,
              registry.types[static_cast<size_t>(i)]->engineId);
    EXPECT_NE(entries[static_cast<size_t>(i)].effectId, 0);
  }
  EXPECT_EQ(registry.SetActive(kEchoType, 1), 1u);
  registry.SetEnabled(kPitchShiftType, 0);
  // The chain index counts enabled types, not registered ones: with the pitch shift out, the tap
  // moves from 2 to 1. Code that keeps an index across SetEnabled would address the wrong effect.
  EXPECT_EQ(registry.GetChainIndex(kSpectrumTapType), 1);
  EXPECT_NE(registry.types[kPitchShiftType]->engineId, 0u);  // kept after unregistering
  EXPECT_EQ(registry.IsActive(kPitchShiftType), 0u);
  // Places outside the registry answer 0 and change nothing.
  EXPECT_EQ(registry.SetActive(7, 1), 0u);
  EXPECT_EQ(registry.GetParamCount(-1), 0);
  EXPECT_EQ(registry.StepParam(0, 5, 1.0f), 0.0f);
  registry.SetParamValue(10, 0, 1.0f);
}

TEST_F(AudioEffectsTest, StepsAndStoresFollowEachParametersKind) {
  AudioEffectRegistry registry = Registered();
  AudioEffectParam& delay = *registry.types[kEchoType]->params[1];
  delay.value = delay.maximum;
  EXPECT_EQ(registry.StepParam(kEchoType, 1, 1.0f), delay.maximum);
  delay.value = delay.maximum + 3.0f;
  EXPECT_EQ(registry.StepParam(kEchoType, 1, 0.0f), delay.maximum);  // clamped, nothing stored
  EXPECT_EQ(delay.value, delay.maximum + 3.0f);
  delay.value = 1.0f;
  // Kind-independent bounds aside, a step adds delta times step to the value, here two steps down
  // from 1.
  EXPECT_EQ(registry.StepParam(kEchoType, 1, -2.0f), 1.0f - 2.0f * delay.step);

  // Kind 1 moves by whole numbers: a move of 2.5 counts as 2 either way, so 4 goes to 6 or 2;
  // cutting the sum 1.5 instead would give 1. Kind 2 is a switch that flips on a nonzero delta of
  // either sign and stays put on 0.
  const struct {
    int32_t kind;
    float value, step, delta, stepped;
  } steps[] = {{1, 4.0f, 2.5f, 1.0f, 6.0f}, {1, 4.0f, 2.5f, -1.0f, 2.0f},
               {1, 4.0f, 2.5f, 0.0f, 4.0f}, {2, 0.0f, 1.0f, -3.0f, 1.0f},
               {2, 1.0f, 1.0f, 0.5f, 0.0f}, {2, 1.0f, 1.0f, 0.0f, 1.0f}};
  AudioEffectParam& param = *registry.types[kSpectrumTapType]->params[0];
  // The range is wide enough that clamping cannot hide a wrong step in the rows above.
  param.minimum = -100.0f;
  param.maximum = 100.0f;
  for (const auto& s : steps) {
    param.kind = s.kind;
    param.value = s.value;
    param.step = s.step;
    EXPECT_EQ(registry.StepParam(kSpectrumTapType, 0, s.delta), s.stepped);
  }
  param.kind = 0;
  registry.SetParamValue(kSpectrumTapType, 0, 500.0f);  // no bounds check
  EXPECT_EQ(param.value, 500.0f);
  // A store to kind 1 cuts toward zero, so -2.75 becomes -2 and not -3.
  param.kind = 1;
  registry.SetParamValue(kSpectrumTapType, 0, -2.75f);
  EXPECT_EQ(param.value, -2.0f);
  // A store to kind 2 turns a nonzero value into 1; cutting 0.25 to a whole number would have lost
  // it.
  param.kind = 2;
  registry.SetParamValue(kSpectrumTapType, 0, 0.25f);
  EXPECT_EQ(param.value, 1.0f);
}

TEST_F(AudioEffectsTest, NamesLongerThanTheirPlaceAreRefused) {
  EXPECT_EQ(CopyEffectText(std::u16string(39, u'a')).size(), 39u);
  // A text one unit too long comes back empty, not shortened to 39.
  EXPECT_TRUE(CopyEffectText(std::u16string(40, u'a')).empty());
  AudioEffectRegistry registry;
  RegisterAudioEffectTypes(registry);
  EXPECT_EQ(registry.types[kEchoType]->name, md::Data().kEchoEffectName);
}

TEST_F(AudioEffectsTest, TheSubmixVoicesCarryTheEchoSwitchedOnAndTheTap) {
  AudioEffectRegistry registry = Registered();
  CreateSubmixVoices(registry);
  ASSERT_NE(SubmixVoices()[0], nullptr);
  ASSERT_NE(SubmixVoices()[1], nullptr);
  EXPECT_EQ(registry.IsActive(kEchoType), 1u);
  EXPECT_EQ(registry.IsActive(kSpectrumTapType), 1u);
  // Each carries its one effect at chain position 0: the echo's parameter 2, the tap's switch.
  const xa::XAudioEffectParamValue half{0.25f, 0};
  EXPECT_EQ(xa::XAudioVoice_SetEffectParam(SubmixVoices()[0], 0, 2, 1, &half), xa::kXAudioOk);
  // The two refusals differ: a parameter the effect does not take gives kXAudioFail, a chain
  // position with no effect gives kXAudioInvalidArgument.
  EXPECT_EQ(xa::XAudioVoice_SetEffectParam(SubmixVoices()[1], 0, 2, 1, &half), xa::kXAudioFail);
  EXPECT_EQ(xa::XAudioVoice_SetEffectParam(SubmixVoices()[0], 1, 2, 1, &half),
            xa::kXAudioInvalidArgument);
  EXPECT_EQ(engine().voice_count(), 2u);
}

}  // namespace
}  // namespace game
