/*
 * Plays small, known sounds through the audio engine's C-style calls and checks the samples that
 * come out, along with positions, state flags and error codes. A typical case opens a scoped
 * engine, makes a voice, submits a buffer, starts the voice and renders passes of 256 frames by
 * hand, so no device or timing is involved. Counting data lets an output sample name the source
 * frame it came from, which makes loops, pitch steps and joins checkable frame by frame. Other
 * cases cover routing, effects, the limit at full scale, refused handles and the attached output.
 */
#include "runtime/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "runtime/audio/xaudio.h"
#include "tests/support/audio_fixtures.h"

namespace loom::audio {
namespace {

using testing::FrameOf;
using testing::Left;
using testing::MakeCountingPcm;
using testing::MakePcm;
using testing::ScopedEngine;

// For PCM the channel count goes into channelCount and the rate into the first stream. With no
// output given the voice is heard on the master, as the tests that render such voices rely on.
XAudioVoice* MakePcmVoice(uint32_t channels, uint32_t rate,
                          const XAudioVoiceOutput* output = nullptr,
                          const XAudioEffectChain* chain = nullptr) {
  XAudioSourceVoiceInit init;
  init.format = kXAudioFormatPcm;
  init.channelCount = static_cast<uint8_t>(channels);
  init.streams[0].sampleRate = rate;
  init.output = output;
  init.effectChain = chain;
  XAudioVoice* voice = nullptr;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one. The voice starts as null for the case that the call fails.
  EXPECT_EQ(XAudioCreateSourceVoice(&init, &voice), kXAudioOk);
  return voice;
}

// Unlike PCM, an XMA voice counts streams in channelCount and keeps the number of channels inside
// the stream, so the two helpers fill the same structure differently.
XAudioVoice* MakeXmaVoice(uint32_t channels, uint32_t rate) {
  XAudioSourceVoiceInit init;
  init.format = kXAudioFormatXma;
  init.channelCount = 1;  // one stream
  init.streams[0] = {rate, static_cast<uint8_t>(channels)};
  XAudioVoice* voice = nullptr;
  EXPECT_EQ(XAudioCreateSourceVoice(&init, &voice), kXAudioOk);
  return voice;
}

// A stereo voice of host floats at 48 kHz, as the desktop's own players make.
XAudioVoice* MakeFloatVoice() {
  XAudioSourceVoiceInit init;
  init.format = kXAudioFormatFloat;
  init.channelCount = 2;
  init.streams[0].sampleRate = 48000;
  XAudioVoice* voice = nullptr;
  EXPECT_EQ(XAudioCreateSourceVoice(&init, &voice), kXAudioOk);
  return voice;
}

// The position counts source frames consumed and not output frames: at double pitch it moves 512
// for a pass of 256.
uint32_t Played(XAudioVoice* voice) {
  XAudioSourceVoicePosition position;
  EXPECT_EQ(XAudioSourceVoice_GetPosition(voice, &position), kXAudioOk);
  return position.samplesPlayed;
}

uint8_t StateFlags(XAudioVoice* voice) {
  XAudioVoiceState state;
  EXPECT_EQ(XAudioVoice_GetState(voice, &state), kXAudioOk);
  return state.flags;
}

// The frames a buffer plays, by a plain walk: from the play begin, back to the loop begin at
// each arrival at the loop end while passes remain, up to `limit` frames.
std::vector<int> WalkLoop(uint32_t frames, uint32_t begin, uint32_t end, int32_t count,
                          uint32_t play_begin, size_t limit) {
  std::vector<int> walk;
  // The loop counts only if play begins before its end. A start at or after the end, such as 500
  // or 700 with the region [200, 500), never arrives there and plays straight to the end of the
  // buffer.
  const bool loops = count != 0 && play_begin < end;
  // The step is in the body, because the jump back has to replace the normal advance. The limit is
  // what ends a walk that loops for ever.
  for (uint32_t f = play_begin; f < frames && walk.size() < limit;) {
    walk.push_back(static_cast<int>(f));
    ++f;
    if (loops && f == end && count != 0) {
      // A negative count is never lowered, so it loops for ever. For count 1 from 300, the walk
      // takes 300 to 499, then 200 to 999: 200 + 800 = 1,000 frames.
      if (count > 0) --count;
      f = begin;
    }
  }
  return walk;
}

enum class Path { kPcm, kXma };

struct LoopCase {
  int32_t count;
  uint32_t playBegin;
  // Worked out by hand, apart from WalkLoop: three extra passes from the start give 1,000 + 3 x
  // 300 = 1,900.
  size_t length;  // frames played before the buffer ends; 0 for never
};

class LoopFoldingTest : public ::testing::TestWithParam<Path> {};

// A 1,000-frame buffer with the loop region [200, 500), played from its start, from inside the
// region and from after it, with no loop, one and three extra passes and for ever. The output
// frames name the source frames (a step of 1.0 copies them), so the order and count of every
// pass shows, and the position counts every consumed frame across the passes.
TEST_P(LoopFoldingTest, TheRegionRepeatsLoopCountTimesAfterTheFirstPass) {
  constexpr uint32_t kFrames = 1000;
  constexpr uint32_t kBegin = 200;
  constexpr uint32_t kEnd = 500;
  // The edges are in here too: the buffer's last frame alone (999), and a start exactly at the
  // loop end (500), which plays the remaining 500 frames without looping.
  const std::vector<LoopCase> cases = {
      {0, 0, 1000},   {1, 0, 1300}, {3, 0, 1900},  {-1, 0, 0},  {1, 300, 1000},
      {3, 300, 1600}, {-1, 300, 0}, {3, 700, 300}, {0, 999, 1}, {-1, 500, 500},
  };
  // Frame f is stored as f + 1, so silence reads back through FrameOf as -1 and cannot be mistaken
  // for frame 0.
  const std::vector<uint8_t> pcm = MakeCountingPcm(kFrames, 1);
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << ", play begin " << c.playBegin);
    ScopedEngine engine;
    XAudioVoice* voice = nullptr;
    if (GetParam() == Path::kPcm) {
      voice = MakePcmVoice(1, 48000);
      // A PCM buffer gives its loop as begin and length, while the XMA buffer below gives begin
      // and end, hence the subtraction here alone.
      XAudioBuffer buffer{pcm.data(),    static_cast<uint32_t>(pcm.size()),
                          c.count,       kBegin,
                          kEnd - kBegin, c.playBegin};
      ASSERT_EQ(XAudioSourceVoice_SubmitBuffer(voice, &buffer, 1), kXAudioOk);
    } else {
      // Lets the XMA path take the same PCM bytes, so both formats can be held to the same
      // expected frames.
      testing::InstallPcmAsXmaDecoder();
      voice = MakeXmaVoice(1, 48000);
      XAudioXmaBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size()), c.count, kBegin, kEnd,
                             c.playBegin};
      ASSERT_EQ(XAudioSourceVoice_SubmitXmaBuffer(voice, &buffer, 1), kXAudioOk);
    }
    ASSERT_EQ(XAudioSourceVoice_Start(voice, 0), kXAudioOk);
    constexpr uint32_t kPasses = 9;  // 2,304 frames: past every ending case
    const std::vector<float> left = Left(engine.Render(kPasses));
    const size_t heard = c.length == 0 ? left.size() : c.length;
    const std::vector<int> expected =
        WalkLoop(kFrames, kBegin, kEnd, c.count, c.playBegin, left.size());
    // Checks the walk against the hand-made length first, so a mistake in either shows up before
    // the engine is blamed.
    ASSERT_EQ(expected.size(), heard);
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_EQ(FrameOf(left[i]), i < heard ? expected[i] : -1) << "output frame " << i;
    }
    EXPECT_EQ(Played(voice), heard);
    // A voice whose data has run out is neither pending nor running, though nobody stopped it; one
    // that loops for ever stays both.
    EXPECT_EQ(StateFlags(voice), c.length == 0 ? kXAudioVoiceRunning | kXAudioVoicePending : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, LoopFoldingTest, ::testing::Values(Path::kPcm, Path::kXma),
                         [](const auto& info) { return info.param == Path::kPcm ? "Pcm" : "Xma"; });

TEST(AudioEngineTest, VoicesAreResampledToTheGraphAtTheirPitch) {
  // The step is rate / 48,000 x 2^pitch, so pitch counts octaves. 96,000 Hz at -1 gives 2 x 0.5 =
  // 1, and 12,000 Hz at 1 gives 0.25 x 2 = 1/2.
  struct Case {
    uint32_t rate;
    float pitch;
    uint32_t step_numerator;  // source frames per output frame, over step_denominator
    uint32_t step_denominator;
  };
  const std::vector<Case> cases = {
      {48000, 0.0f, 1, 1},  {24000, 0.0f, 1, 2}, {48000, 1.0f, 2, 1},
      {96000, -1.0f, 1, 1}, {12000, 1.0f, 1, 2}, {48000, -2.0f, 1, 4},
  };
  const std::vector<uint8_t> pcm = MakeCountingPcm(4000, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz at " << c.pitch);
    ScopedEngine engine;
    XAudioVoice* voice = MakePcmVoice(1, c.rate);
    XAudioBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size())};
    ASSERT_EQ(XAudioSourceVoice_SubmitBuffer(voice, &buffer, 0), kXAudioOk);
    ASSERT_EQ(XAudioSourceVoice_SetPitch(voice, c.pitch), kXAudioOk);
    ASSERT_EQ(XAudioSourceVoice_Start(voice, 0), kXAudioOk);
    const std::vector<float> left = Left(engine.Render(2));
    // Where the play head lands on a source frame, the output is that frame exactly.
    for (uint32_t i = 0; i < left.size(); i += c.step_denominator) {
      // For a step of 1/4, output frame 8 must be source frame 2; the frames between are skipped,
      // being interpolated values that name no frame.
      ASSERT_EQ(FrameOf(left[i]), static_cast<int>(i / c.step_denominator * c.step_numerator))
          << "output frame " << i;
    }
    // Two passes make 512 output frames. The largest step, 2, consumes 1,024 source frames, well
    // within the 4,000 submitted, so the end of the data plays no part.
    EXPECT_EQ(Played(voice), 512u * c.step_numerator / c.step_denominator);
  }
}

TEST(AudioEngineTest, QueuedBuffersPlayAsOneRunAtAnyStep) {
  // Two buffers back to back, played at steps below, at and far above one source frame per
  // output frame (128 reaches past everything the voice reads ahead in a pass): every output
  // frame is the source frame under the play head, across the join, up to the end of the data,
  // and the position counts every frame passed. The counting data wraps at 32,767 frames.
  struct Case {
    float pitch;
    // Held in quarters to stay a whole number: pitch -2 is 1/4 frame, stored as 1, and pitch 7 is
    // 128 frames, stored as 512.
    uint32_t step;  // source frames per output frame, times 4
  };
  const std::vector<Case> cases = {{-2.0f, 1}, {0.0f, 4}, {1.0f, 8}, {7.0f, 512}};
  constexpr uint32_t kFirst = 300;
  constexpr uint32_t kTotal = 40000;
  const std::vector<uint8_t> pcm = MakeCountingPcm(kTotal, 1);
  // In bytes, since a mono 16-bit frame takes two; the second buffer starts at this offset and
  // carries on the count at frame 300.
  const uint32_t split = kFirst * 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch);
    ScopedEngine engine;
    XAudioVoice* voice = MakePcmVoice(1, 48000);
    XAudioBuffer first{pcm.data(), split};
    XAudioBuffer second{pcm.data() + split, static_cast<uint32_t>(pcm.size()) - split};
    ASSERT_EQ(XAudioSourceVoice_SubmitBuffer(voice, &first, 0), kXAudioOk);
    ASSERT_EQ(XAudioSourceVoice_SubmitBuffer(voice, &second, 0), kXAudioOk);
    ASSERT_EQ(XAudioSourceVoice_SetPitch(voice, c.pitch), kXAudioOk);
    ASSERT_EQ(XAudioSourceVoice_Start(voice, 0), kXAudioOk);
    constexpr uint32_t kPasses = 3;
    const std::vector<float> left = Left(engine.Render(kPasses));
    for (uint32_t i = 0; i < left.size(); ++i) {
      // The play head in quarter frames. Only multiples of 4 land on a source frame.
      const uint64_t at = uint64_t{i} * c.step;
      if (at % 4 != 0) continue;  // between two source frames
      // Follows the 15-bit wrap of the counting data: frame 32,768 gives (32,769 & 0x7FFF) - 1 =
      // 0. From frame 40,000 on there is no data, and silence reads as -1.
      const int expected = at / 4 < kTotal ? static_cast<int>((at / 4 + 1) & 0x7FFF) - 1 : -1;
      ASSERT_EQ(FrameOf(left[i]), expected) << "output frame " << i;
    }
    // At pitch 7 three passes would cover 768 x 128 = 98,304 frames, more than there are, so the
    // check below caps the position at 40,000.
    const uint64_t passed = uint64_t{kPasses} * kFramesPerPass * c.step / 4;
    EXPECT_EQ(Played(voice), std::min<uint64_t>(passed, kTotal));
  }
}

TEST(AudioEngineTest, BetweenSourceFramesTheOutputFollowsTheCurve) {
  // A ramp stays a ramp: the interpolated frames of a half-rate voice lie halfway.
  ScopedEngine engine;
  // Source frame f has the value 40 x f. At half rate output frame i lies at source frame i / 2,
  // where the ramp has the value 20 x i.
  const std::vector<uint8_t> pcm =
      MakePcm(600, 1, [](uint32_t f, uint32_t) { return static_cast<int16_t>(40 * f); });
  XAudioVoice* voice = MakePcmVoice(1, 24000);
  XAudioBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size())};
  XAudioSourceVoice_SubmitBuffer(voice, &buffer, 0);
  XAudioSourceVoice_Start(voice, 0);
  const std::vector<float> left = Left(engine.Render(1));
  // Only odd frames are looked at, because they fall between two source frames; the even ones land
  // on one. The sample is scaled back to 16-bit units for the comparison.
  for (uint32_t i = 3; i < 255; i += 2) {
    EXPECT_NEAR(left[i] * 32768.0f, 20.0f * static_cast<float>(i), 1e-2f) << i;
  }
}

TEST(AudioEngineTest, ChannelMapsReachTheMasterAndTheFoldDownIncludesEveryChannel) {
  // What one master channel must add to each side of the stereo output. The fourth channel goes to
  // both sides at half, and the last two go to one side each at 0.707.
  struct Case {
    uint8_t channel;
    float left;
    float right;
  };
  const std::vector<Case> cases = {
      {0, 1.0f, 0.0f}, {1, 0.0f, 1.0f},        {2, 0.70710678f, 0.70710678f},
      {3, 0.5f, 0.5f}, {4, 0.70710678f, 0.0f}, {5, 0.0f, 0.70710678f}};
  const std::vector<uint8_t> pcm =
      MakePcm(4000, 1, [](uint32_t, uint32_t) { return int16_t{16384}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "master channel " << int{c.channel});
    ScopedEngine engine;
    // Source channel 0 goes to the case's master channel at half gain. The null voice in the
    // output entry below names the master itself.
    const XAudioChannelRoute route{0, c.channel, 0.5f};
    const XAudioChannelMap map{1, &route};
    const XAudioVoiceOutputEntry entry{nullptr, &map};
    const XAudioVoiceOutput output{1, &entry};
    XAudioVoice* voice = MakePcmVoice(1, 48000, &output);
    XAudioBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size())};
    XAudioSourceVoice_SubmitBuffer(voice, &buffer, 0);
    XAudioVoice_SetVolume(voice, 0.5f);
    XAudioSourceVoice_Start(voice, 0);
    // The two samples checked are the left and right of frame 50. For master channel 2 both must
    // be 0.125 x 0.7071, about 0.088.
    const std::vector<float> out = engine.Render(1);
    // 0.5 (the sample) x 0.5 (the route) x 0.5 (the voice)
    EXPECT_NEAR(out[100], 0.125f * c.left, 1e-6f);
    EXPECT_NEAR(out[101], 0.125f * c.right, 1e-6f);
  }
}

// Kept outside the effect, so a test can still read it once the voice, and the effect with it, has
// been released.
int g_releaseCount = 0;

// An effect that doubles its frame, counts its calls and checks what the engine promises about
// the pass it runs in.
class DoublingEffect final : public XAudioEffect {
 public:
  explicit DoublingEffect(uint32_t create_value) : create_value_(create_value) {}
  uint32_t AddRef() override { return ++references; }
  // Only counts and never deletes: the object is built in memory from the engine's allocator,
  // which a delete here would not match.
  uint32_t Release() override {
    ++releases;
    ++g_releaseCount;
    return --references;
  }
  HResult GetInfo(XAudioEffectInfo* info) override {
    info->kind = 1;
    return kXAudioOk;
  }
  HResult GetCreateValue(uint32_t* value) override {
    *value = create_value_;
    return kXAudioOk;
  }
  // The effect knows parameter 7 alone. The failure for any other id lets a test see the effect's
  // own answer come back through the engine.
  HResult GetParameter(uint32_t id, uint32_t, XAudioEffectParamValue* value) override {
    value->value = id == 7 ? parameter : 0.0f;
    return id == 7 ? kXAudioOk : kXAudioFail;
  }
  HResult SetParameter(uint32_t id, uint32_t, const XAudioEffectParamValue* value) override {
    if (id != 7) return kXAudioFail;
    parameter = value->value;
    return kXAudioOk;
  }
  HResult Process(XAudioEffectFrame* frame) override {
    XAudioFrameInfo info;
    XAudioEffect_GetFrameInfo(frame, &info);
    channels = info.channelCount;
    frames = info.frameCount;
    // Process runs on the rendering thread, so a recursion count above 0 means that this thread
    // holds the engine's lock during the call.
    locked = CurrentEngine()->lock().recursion_count() > 0;
    // Volatile keeps the product from being worked out at compile time. 1e-30 x 1e-10 = 1e-40 lies
    // below the smallest normal float, about 1.2e-38, so it is 0 only if the processor flushes
    // such values.
    volatile float tiny = 1e-30f;
    denormals_flushed = tiny * 1e-10f == 0.0f;
    for (uint32_t i = 0; i < info.channelCount * info.frameCount; ++i) info.samples[i] *= 2.0f;
    ++processed;
    return kXAudioOk;
  }

  // Starts at 1, the reference that belongs to whoever created the effect.
  uint32_t references = 1;
  int releases = 0;
  int processed = 0;
  uint32_t channels = 0;
  uint32_t frames = 0;
  bool locked = false;
  bool denormals_flushed = false;
  float parameter = 0.0f;

 private:
  uint32_t create_value_;
};

// Set by DoublingCreate so that tests can look into the effect the engine built last. They only
// borrow it: it goes with its voice.
DoublingEffect* g_lastEffect = nullptr;
void* g_secondBlock = nullptr;
void* g_refusedBlock = nullptr;

// Asks for room for the effect and a further 64 bytes, which the create function below uses up
// exactly.
HResult DoublingSize(const XAudioEffectCreateRecord*, uint32_t* size) {
  *size = sizeof(DoublingEffect) + 64;
  return kXAudioOk;
}

HResult DoublingCreate(const XAudioEffectCreateRecord* record, XAudioEffectAllocator* allocator,
                       XAudioEffect** effect) {
  // The effect and the 64-byte block together fill the reported size, so the third request has to
  // come back null instead of going past it.
  void* memory = allocator->Allocate(sizeof(DoublingEffect));
  g_secondBlock = allocator->Allocate(64);
  g_refusedBlock = allocator->Allocate(64);  // past the reported size
  g_lastEffect = new (memory) DoublingEffect(record->createValue);
  *effect = g_lastEffect;
  return kXAudioOk;
}

// The engine writes the new id into the entry, so it must be read after the call. Each call
// registers again and gets a different id.
uint8_t RegisterDoubling() {
  XAudioEffectRegistrationEntry entry{0, DoublingSize, DoublingCreate};
  XAudioEffectRegistration registration{1, &entry};
  EXPECT_EQ(XAudioRegisterEffect(&registration), kXAudioOk);
  return entry.effectId;
}

TEST(AudioEngineTest, EffectsAreBuiltInEngineMemoryAndRunOncePerPassUnderTheLock) {
  ScopedEngine engine;
  const uint8_t id = RegisterDoubling();
  EXPECT_NE(id, 0);
  const XAudioEffectChainEntry entry{id, 0xC0FFEE};
  const XAudioEffectChain chain{1, &entry};
  XAudioSubmixVoiceInit init;
  init.channelCount = 6;
  init.sampleRate = 48000;
  init.effectChain = &chain;
  XAudioVoice* submix = nullptr;
  ASSERT_EQ(XAudioCreateSubmixVoice(&init, &submix), kXAudioOk);
  // Valid from here because creating the submix has already run DoublingCreate.
  DoublingEffect* effect = g_lastEffect;
  uint32_t create_value = 0;
  effect->GetCreateValue(&create_value);
  EXPECT_EQ(create_value, 0xC0FFEEu);
  EXPECT_NE(g_secondBlock, nullptr);
  EXPECT_EQ(g_refusedBlock, nullptr);

  const XAudioVoiceOutputEntry to_submix{submix, nullptr};
  const XAudioVoiceOutput output{1, &to_submix};
  XAudioVoice* source = MakePcmVoice(2, 48000, &output);
  // Of a full scale of 32,768 these are 0.125 on the left and 0.25 on the right. The effect
  // doubles them to the 0.25 and 0.5 checked below.
  const std::vector<uint8_t> pcm = MakePcm(
      2000, 2, [](uint32_t, uint32_t c) { return static_cast<int16_t>(c == 0 ? 4096 : 8192); });
  XAudioBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size())};
  XAudioSourceVoice_SubmitBuffer(source, &buffer, 0);
  XAudioSourceVoice_Start(source, 0);

  std::vector<float> out = engine.Render(3);
  // One call for each of the three passes, with the submix's six channels although only two carry
  // sound.
  EXPECT_EQ(effect->processed, 3);
  EXPECT_EQ(effect->channels, 6u);
  EXPECT_EQ(effect->frames, 256u);
  EXPECT_TRUE(effect->locked);
  EXPECT_TRUE(effect->denormals_flushed);
  EXPECT_FLOAT_EQ(out[10], 0.25f);
  EXPECT_FLOAT_EQ(out[11], 0.5f);

  // Bypassed while disabled: no call, the frame passes unchanged.
  ASSERT_EQ(XAudioVoice_SetEffectState(submix, 0, false), kXAudioOk);
  out = engine.Render(1);
  EXPECT_EQ(effect->processed, 3);
  EXPECT_FLOAT_EQ(out[10], 0.125f);
  XAudioVoice_SetEffectState(submix, 0, true);

  XAudioEffectParamValue value{0.75f, 0};
  EXPECT_EQ(XAudioVoice_SetEffectParam(submix, 0, 7, 1, &value), kXAudioOk);
  // Cleared before reading back, so the 0.75 must come from the effect and not from the value just
  // sent.
  value = {};
  EXPECT_EQ(XAudioVoice_GetEffectParam(submix, 0, 7, 1, &value), kXAudioOk);
  EXPECT_EQ(value.value, 0.75f);
  // Two kinds of refusal: parameter 8 reaches the effect, whose own failure code comes back, while
  // effect 1 is past the end of the one-entry chain and is an invalid argument.
  EXPECT_EQ(XAudioVoice_SetEffectParam(submix, 0, 8, 1, &value), kXAudioFail);
  EXPECT_EQ(XAudioVoice_SetEffectParam(submix, 1, 7, 1, &value), kXAudioInvalidArgument);
  EXPECT_EQ(XAudioVoice_SetEffectState(submix, 1, false), kXAudioInvalidArgument);

  // A submix that goes takes its effect with it; what was routed to it is heard no more.
  EXPECT_EQ(effect->releases, 0);
  ASSERT_EQ(XAudioVoice_Release(submix), kXAudioOk);
  out = engine.Render(1);
  EXPECT_EQ(out[10], 0.0f);
}

TEST(AudioEngineTest, EffectRegistrationIsCheckedAndChainsNameOnlyRegisteredEffects) {
  ScopedEngine engine;
  const uint8_t first = RegisterDoubling();
  const uint8_t second = RegisterDoubling();
  EXPECT_NE(first, second);

  // The first entry is valid and the second has no create function; one bad entry refuses the
  // registration as a whole.
  XAudioEffectRegistrationEntry entries[2] = {{0, DoublingSize, DoublingCreate},
                                              {0, DoublingSize, nullptr}};
  XAudioEffectRegistration partial{2, entries};
  EXPECT_EQ(XAudioRegisterEffect(&partial), kXAudioInvalidArgument);

  const uint8_t gone[1] = {first};
  const XAudioEffectUnregistration unregistration{1, gone};
  EXPECT_EQ(XAudioUnregisterEffect(&unregistration), kXAudioOk);
  const XAudioEffectChainEntry entry{first, 0};
  const XAudioEffectChain chain{1, &entry};
  XAudioSourceVoiceInit init;
  init.format = kXAudioFormatPcm;
  init.channelCount = 1;
  init.streams[0].sampleRate = 48000;
  init.effectChain = &chain;
  XAudioVoice* voice = nullptr;
  // All else in the init is valid, so the unregistered effect id is the reason for the refusal.
  // The count after it shows that no half-made voice stays behind.
  EXPECT_EQ(XAudioCreateSourceVoice(&init, &voice), kXAudioInvalidArgument);
  EXPECT_EQ(engine.engine().voice_count(), 0u);
}

TEST(AudioEngineTest, ReleasingAVoiceReleasesItsEffectsOnce) {
  ScopedEngine engine;
  const XAudioEffectChainEntry entry{RegisterDoubling(), 0};
  const XAudioEffectChain chain{1, &entry};
  XAudioVoice* voice = MakePcmVoice(2, 44100, nullptr, &chain);
  // The counter is global and other tests release effects too, so it is set to 0 just before the
  // release that counts.
  g_releaseCount = 0;
  ASSERT_EQ(XAudioVoice_Release(voice), kXAudioOk);
  EXPECT_EQ(g_releaseCount, 1);
  // The second release is refused by its handle and must not reach the effect, so the count stays
  // at 1.
  EXPECT_EQ(XAudioVoice_Release(voice), kXAudioInvalidHandle);
  EXPECT_EQ(g_releaseCount, 1);
}

TEST(AudioEngineTest, StopPausesInPlaceAndStopAndFlushDropsTheData) {
  ScopedEngine engine;
  const std::vector<uint8_t> pcm = MakeCountingPcm(2000, 1);
  XAudioVoice* voice = MakePcmVoice(1, 48000);
  EXPECT_EQ(StateFlags(voice), 0);
  XAudioBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size())};
  XAudioSourceVoice_SubmitBuffer(voice, &buffer, 0);
  // Pending means that data is queued, and it does not wait for the voice to start; running is a
  // flag of its own.
  EXPECT_EQ(StateFlags(voice), kXAudioVoicePending);
  XAudioSourceVoice_Start(voice, 0);
  EXPECT_EQ(StateFlags(voice), kXAudioVoiceRunning | kXAudioVoicePending);
  engine.Render(1);

  XAudioSourceVoice_Stop(voice, 0);
  EXPECT_EQ(StateFlags(voice), kXAudioVoicePending);
  const std::vector<float> paused = Left(engine.Render(2));
  EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0.0f; }));
  // Two passes were rendered while the voice was stopped, yet the position stays at the 256 frames
  // of the first, and playing goes on at frame 256.
  EXPECT_EQ(Played(voice), 256u);

  XAudioSourceVoice_Start(voice, 0);
  const std::vector<float> resumed = Left(engine.Render(1));
  EXPECT_EQ(FrameOf(resumed[0]), 256);
  EXPECT_EQ(Played(voice), 512u);

  XAudioSourceVoice_StopAndFlush(voice);
  EXPECT_EQ(StateFlags(voice), 0);
  XAudioSourceVoice_Start(voice, 0);
  const std::vector<float> flushed = Left(engine.Render(1));
  EXPECT_EQ(flushed[0], 0.0f);
  // The flush drops the data but not the count: the position keeps its 512, and a started voice
  // with nothing queued adds nothing to it.
  EXPECT_EQ(Played(voice), 512u);
}

// The desktop's own players hand the engine host floats: they play as given, looped like PCM,
// and a float voice takes no XMA.
TEST(AudioEngineTest, AFloatVoicePlaysItsSamplesAsGiven) {
  ScopedEngine engine;
  XAudioVoice* voice = MakeFloatVoice();
  ASSERT_NE(voice, nullptr);
  std::vector<float> samples;
  for (int f = 0; f < 300; ++f) {
    samples.push_back(0.001f * static_cast<float>(f + 1));
    // A constant right channel beside a rising left one shows at once if the two were swapped or a
    // frame were taken apart wrongly.
    samples.push_back(-0.25f);
  }
  // Frame counts and not bytes for the loop: one extra pass over 200 frames from frame 100, played
  // from frame 0.
  XAudioBuffer buffer{reinterpret_cast<const uint8_t*>(samples.data()),
                      static_cast<uint32_t>(samples.size() * sizeof(float)),
                      1,
                      100,
                      200,
                      0};
  ASSERT_EQ(XAudioSourceVoice_SubmitBuffer(voice, &buffer, 0), kXAudioOk);
  XAudioXmaBuffer xma{buffer.data, buffer.size};
  EXPECT_EQ(XAudioSourceVoice_SubmitXmaBuffer(voice, &xma, 0), kXAudioInvalidCall);
  XAudioSourceVoice_Start(voice, 0);
  const std::vector<float> out = engine.Render(2);
  // Frames 0..299, then the region 100..299 once more, then silence.
  for (int f = 0; f < 512; ++f) {
    // Past the end the source steps back by 200: output 300 is source 100, and output 499 is
    // source 299. That makes 300 + 200 = 500 frames.
    const int source = f < 300 ? f : f - 200;
    const float left = f < 500 ? 0.001f * static_cast<float>(source + 1) : 0.0f;
    ASSERT_NEAR(out[2 * f], left, 1e-6) << "frame " << f;
    ASSERT_NEAR(out[2 * f + 1], f < 500 ? -0.25f : 0.0f, 1e-6) << "frame " << f;
  }
  EXPECT_EQ(Played(voice), 500u);
}

// A started stereo float voice at 48 kHz playing `samples` (interleaved) once.
XAudioVoice* PlayFloats(const std::vector<float>& samples) {
  XAudioVoice* voice = MakeFloatVoice();
  XAudioBuffer buffer{reinterpret_cast<const uint8_t*>(samples.data()),
                      static_cast<uint32_t>(samples.size() * sizeof(float))};
  EXPECT_EQ(XAudioSourceVoice_SubmitBuffer(voice, &buffer, 0), kXAudioOk);
  XAudioSourceVoice_Start(voice, 0);
  return voice;
}

// Interleaved stereo of `frames` frames, each channel from `sample` (frame, channel).
template <typename Sample>
std::vector<float> Stereo(uint32_t frames, Sample sample) {
  std::vector<float> samples;
  for (uint32_t f = 0; f < frames; ++f) {
    samples.push_back(sample(f, 0));
    samples.push_back(sample(f, 1));
  }
  return samples;
}

// A song near the top of its range under bursts that take the sum far past full scale: the
// output stays within it, with one gain for both channels (the left stays twice the right, as
// mixed) that is back at 1 soon after the bursts. A mix that stays within full scale, however
// close to it, comes out sample for sample as mixed.
TEST(AudioEngineTest, TheOutputStaysWithinFullScaleAndAMixWithinItPassesAsMixed) {
  constexpr uint32_t kPasses = 250;  // 1.33 s
  constexpr uint32_t kFrames = kPasses * kFramesPerPass;
  const auto tone = [](uint32_t f, double hz) { return std::sin(2.0 * M_PI * hz * f / 48000.0); };
  {
    ScopedEngine engine;
    // The left adds up to at most 0.6 + 0.38 = 0.98, close to full scale but never over it, so the
    // samples must come out bit for bit equal and not merely near.
    const std::vector<float> quiet = Stereo(kFrames, [&](uint32_t f, int c) {
      return static_cast<float>((c == 0 ? 0.6 : 0.3) * tone(f, 220) +
                                (c == 0 ? 0.38 : 0.19) * tone(f, 3100));
    });
    PlayFloats(quiet);
    const std::vector<float> out = engine.Render(kPasses);
    for (size_t i = 0; i < quiet.size(); ++i) ASSERT_EQ(out[i], quiet[i]) << "sample " << i;
  }
  ScopedEngine engine;
  const std::vector<float> song = Stereo(kFrames, [&](uint32_t f, int c) {
    return static_cast<float>((c == 0 ? 0.6 : 0.3) * tone(f, 220));
  });
  // Bursts of 30 ms every 100 ms for the first half second, up to 1.2 on the left.
  const std::vector<float> bursts = Stereo(kFrames, [&](uint32_t f, int c) {
    // 4,800 frames are 100 ms and 1,440 are 30 ms. The last burst starts at frame 19,200 and is
    // over by 20,640, about 0.43 s in.
    const bool on = f < 24000 && f % 4800 < 1440;
    return on ? static_cast<float>((c == 0 ? 1.2 : 0.6) * tone(f, 1700)) : 0.0f;
  });
  PlayFloats(song);
  PlayFloats(bursts);
  const std::vector<float> out = engine.Render(kPasses);
  float peak = 0.0f, mixed_peak = 0.0f;
  for (uint32_t f = 0; f < kFrames; ++f) {
    const float left = song[2 * f] + bursts[2 * f];
    const float right = song[2 * f + 1] + bursts[2 * f + 1];
    mixed_peak = std::max(mixed_peak, std::fabs(left));
    peak = std::max({peak, std::fabs(out[2 * f]), std::fabs(out[2 * f + 1])});
    // The right was mixed at half the left, so this holds only while both channels get the same
    // gain; separate gains would shift the stereo image.
    ASSERT_NEAR(out[2 * f], 2.0f * out[2 * f + 1], 1e-5f) << "frame " << f;
    // Frames near zero are left out, where dividing by the mixed value would turn rounding into a
    // large gain.
    if (std::fabs(left) > 0.01f) {
      ASSERT_LE(out[2 * f] / left, 1.0f + 1e-6f) << "frame " << f << ": the gain only lowers";
    }
    // The last 4,800 frames, 100 ms, begin about 0.8 s after the final burst, which leaves the
    // gain time to return.
    if (f >= kFrames - 4800) {
      ASSERT_NEAR(out[2 * f], left, 1e-3f) << "frame " << f << ": the gain is back at 1";
      ASSERT_NEAR(out[2 * f + 1], right, 1e-3f) << "frame " << f;
    }
  }
  // Guards the test itself: with 0.6 + 1.2 = 1.8 possible on the left, the mix must really go well
  // past full scale, or the limit would not be tried.
  EXPECT_GT(mixed_peak, 1.7f);
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.99f) << "the loudest frames come down to full scale, not below";
}

TEST(AudioEngineTest, BadHandlesAndCallsBeforeStartAreRefusedWithoutLookingInside) {
  XAudioVoiceState state;
  // With no engine running, the call is refused for that reason before the handle is considered;
  // address 1 would crash if it were followed.
  EXPECT_EQ(XAudioVoice_GetState(reinterpret_cast<XAudioVoice*>(1), &state), kXAudioInvalidCall);
  EXPECT_EQ(XAudioEngineLock(kXAudioLockTake), kXAudioInvalidCall);

  ScopedEngine engine;
  XAudioVoice* released = MakePcmVoice(1, 48000);
  XAudioVoice_Release(released);
  XAudioSubmixVoiceInit submix_init;
  submix_init.channelCount = 6;
  submix_init.sampleRate = 48000;
  XAudioVoice* submix = nullptr;
  ASSERT_EQ(XAudioCreateSubmixVoice(&submix_init, &submix), kXAudioOk);
  // Null, a handle that was valid until its release, and an address that never was a voice. Each
  // has to be recognised without reading the memory it points to.
  const std::vector<XAudioVoice*> bad = {nullptr, released, reinterpret_cast<XAudioVoice*>(0xBAD0)};
  XAudioSourceVoicePosition position;
  XAudioEffectParamValue value;
  XAudioBuffer buffer;
  for (XAudioVoice* handle : bad) {
    EXPECT_EQ(XAudioSourceVoice_Start(handle, 0), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioSourceVoice_Stop(handle, 0), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioSourceVoice_StopAndFlush(handle), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioSourceVoice_SubmitBuffer(handle, &buffer, 0), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioSourceVoice_GetPosition(handle, &position), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioSourceVoice_SetPitch(handle, 0.0f), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioVoice_GetState(handle, &state), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioVoice_SetVolume(handle, 1.0f), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioVoice_SetEffectParam(handle, 0, 0, 1, &value), kXAudioInvalidHandle);
    EXPECT_EQ(XAudioVoice_Release(handle), kXAudioInvalidHandle);
  }
  // Source calls on a submix, and values no voice takes.
  EXPECT_EQ(XAudioSourceVoice_Start(submix, 0), kXAudioInvalidCall);
  XAudioVoice* voice = MakePcmVoice(1, 48000);
  // Values that are not finite are refused at the call, before they could spread through the
  // position or the mix.
  EXPECT_EQ(XAudioSourceVoice_SetPitch(voice, NAN), kXAudioInvalidArgument);
  EXPECT_EQ(XAudioVoice_SetVolume(voice, INFINITY), kXAudioInvalidArgument);
  XAudioXmaBuffer xma;
  EXPECT_EQ(XAudioSourceVoice_SubmitXmaBuffer(voice, &xma, 0), kXAudioInvalidCall);
  // Apart from its seven channels this init matches the ones that work, so the count is what gets
  // it refused.
  XAudioSourceVoiceInit seven;
  seven.format = kXAudioFormatPcm;
  seven.channelCount = 7;
  seven.streams[0].sampleRate = 48000;
  EXPECT_EQ(XAudioCreateSourceVoice(&seven, &voice), kXAudioInvalidArgument);
}

// An output without a device behind it: the test calls RenderPass itself, in the place of a device
// asking for sound.
class CapturingOutput final : public AudioSystem {
 public:
  CapturingOutput() : AudioSystem(nullptr) {}
  Status output_status() const override { return status::kSuccess; }
};

TEST(AudioEngineTest, TheAttachedOutputPlaysTheEnginesPasses) {
  CapturingOutput output;
  // Attached while no engine exists yet; the engine created afterwards must still be the one the
  // output plays.
  AttachEngineOutput(&output);
  {
    ScopedEngine engine;
    const std::vector<uint8_t> pcm = MakeCountingPcm(1000, 1);
    XAudioVoice* voice = MakePcmVoice(1, 48000);
    XAudioBuffer buffer{pcm.data(), static_cast<uint32_t>(pcm.size())};
    XAudioSourceVoice_SubmitBuffer(voice, &buffer, 0);
    XAudioSourceVoice_Start(voice, 0);
    std::vector<float> pass(kSamplesPerPass);
    output.RenderPass(PassBuffer(pass.data(), kSamplesPerPass));
    EXPECT_EQ(FrameOf(pass[0]), 0);
    // Samples are interleaved in pairs, so index 2 x 255 is the left sample of frame 255, the last
    // of the pass.
    EXPECT_EQ(FrameOf(pass[2 * 255]), 255);
  }
  // Filled with 1 so that silence has to be written: after the engine is gone, the attached output
  // must clear the buffer and not leave it as it was.
  std::vector<float> pass(kSamplesPerPass, 1.0f);
  output.RenderPass(PassBuffer(pass.data(), kSamplesPerPass));
  EXPECT_EQ(pass[0], 0.0f);
  // The output is a local of this test, so it is detached before it goes out of scope; otherwise
  // the engine side would keep a pointer to a dead object.
  AttachEngineOutput(nullptr);
}

}  // namespace
}  // namespace loom::audio
