// runtime/audio/xaudio.h: the console's audio engine calls as the game makes them, with native
// records. The engine mixes source voices (16-bit PCM, XMA or host floats, any rate, 1 to 6
// channels) through
// 6-channel submix voices into a 6-channel master, runs effect chains on any voice, and hands
// the master, folded down to stereo, to the runtime's audio output in passes of 256 frames at
// 48 kHz (audio_engine.h).
//
// Voices are handles: the engine never hands out a pointer into its own memory, so a null,
// released or made-up handle is answered with kXAudioInvalidHandle and never dereferenced.
// Every call takes the engine lock, which the render holds for a whole pass: a call lands
// between two passes.
#pragma once

#include <array>
#include <cstdint>

namespace loom::audio {

using HResult = int32_t;
constexpr HResult kXAudioOk = 0;
constexpr HResult kXAudioFail = static_cast<HResult>(0x80004005u);
constexpr HResult kXAudioInvalidArgument = static_cast<HResult>(0x80070057u);
constexpr HResult kXAudioInvalidHandle = static_cast<HResult>(0x80070006u);
constexpr HResult kXAudioOutOfMemory = static_cast<HResult>(0x8007000Eu);
// A call that needs XAudioInitialize first, or that the voice's kind does not take.
constexpr HResult kXAudioInvalidCall = static_cast<HResult>(0x88960001u);

constexpr uint32_t kXAudioMaxChannels = 6;
// The highest sample rate a source voice takes.
constexpr uint32_t kXAudioMaxSampleRate = 384000;
constexpr uint32_t kXAudioMaxXmaStreams = 6;
constexpr uint32_t kXAudioFrameSamples = 256;  // samples per channel in one effect frame
constexpr uint32_t kXAudioSubmixSampleRate = 48000;

// XAudioEngineLock codes.
constexpr uint32_t kXAudioLockTake = 0x10001;
constexpr uint32_t kXAudioLockRelease = 0x10003;

// A voice handle. Opaque: it names a voice inside the engine and is only ever passed back.
struct XAudioVoice;

// --- Start-up ------------------------------------------------------------------------------

// What the game hands XAudioInitialize. The engine keeps the values; its mix does not depend
// on them.
struct XAudioEngineParameters {
  std::array<uint8_t, 4> settings{};  // the game passes 6, 5, 16, 0
  const void* table = nullptr;        // a table of the game's read-only data
  uint32_t reserved = 0;
};

// Makes the engine and connects it to the runtime's audio output (when one is attached, see
// audio_engine.h). A second call keeps the engine that exists and succeeds.
HResult XAudioInitialize(const XAudioEngineParameters* parameters);

// --- Effects -------------------------------------------------------------------------------

// What the engine hands an effect type's callbacks when it builds an instance for a chain.
struct XAudioEffectCreateRecord {
  uint32_t effectId = 0;
  uint32_t createValue = 0;  // from the chain entry; the effect keeps and reports it
};

// The engine's allocator for one effect instance. Blocks come from memory the engine reserved
// with the size the type's size callback reported, and stay the engine's: the effect never frees
// them, the engine reclaims them when the voice goes. Null once the reservation is used up.
class XAudioEffectAllocator {
 public:
  virtual void* Allocate(uint32_t bytes) = 0;

 protected:
  ~XAudioEffectAllocator() = default;
};

// Written by an effect's GetInfo.
struct XAudioEffectInfo {
  uint8_t kind = 0;
  uint8_t reserved = 0;
  uint16_t value = 0;
};

// One parameter value as the parameter calls carry it.
struct XAudioEffectParamValue {
  float value = 0.0f;
  uint32_t reserved = 0;
};

// The frame an effect processes: what XAudioEffect_GetFrameInfo reads from the frame handed to
// Process. Samples are 32-bit floats, channel after channel, kXAudioFrameSamples per channel.
struct XAudioFrameInfo {
  uint8_t sampleFormat = 0;  // 0: 32-bit float, planar
  uint8_t channelCount = 0;
  uint16_t reserved = 0;
  uint32_t frameCount = 0;
  float* samples = nullptr;
};

class XAudioEffectFrame;  // the engine's; only XAudioEffect_GetFrameInfo looks inside
HResult XAudioEffect_GetFrameInfo(const XAudioEffectFrame* frame, XAudioFrameInfo* info);

// An effect instance, built by its type's create callback in engine memory. The engine calls
// Release once when the voice that carries it goes; the count reaching 0 tells the effect to let
// go of what it holds, and the engine then reclaims the memory. The engine never runs a
// destructor. Parameter calls arrive under the engine lock; Process runs on the engine's
// processing thread once per pass while the effect is enabled.
class XAudioEffect {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual HResult GetInfo(XAudioEffectInfo* info) = 0;
  virtual HResult GetCreateValue(uint32_t* value) = 0;
  virtual HResult GetParameter(uint32_t id, uint32_t count, XAudioEffectParamValue* value) = 0;
  virtual HResult SetParameter(uint32_t id, uint32_t count,
                               const XAudioEffectParamValue* value) = 0;
  virtual HResult Process(XAudioEffectFrame* frame) = 0;

 protected:
  ~XAudioEffect() = default;
};

using XAudioEffectSizeCallback = HResult (*)(const XAudioEffectCreateRecord* record,
                                             uint32_t* size);
using XAudioEffectCreateCallback = HResult (*)(const XAudioEffectCreateRecord* record,
                                               XAudioEffectAllocator* allocator,
                                               XAudioEffect** effect);

struct XAudioEffectRegistrationEntry {
  uint8_t effectId = 0;  // written by XAudioRegisterEffect
  XAudioEffectSizeCallback size = nullptr;
  XAudioEffectCreateCallback create = nullptr;
};

struct XAudioEffectRegistration {
  uint8_t count = 0;
  XAudioEffectRegistrationEntry* entries = nullptr;
};

struct XAudioEffectUnregistration {
  uint8_t count = 0;
  const uint8_t* effectIds = nullptr;
};

// Assigns each entry an effect id (1 to 255) and writes it into the entry. An entry without both
// callbacks fails the call, and no entry of it stays registered.
HResult XAudioRegisterEffect(XAudioEffectRegistration* registration);
// Voices made before keep their instances; chains made afterwards cannot name the ids.
HResult XAudioUnregisterEffect(const XAudioEffectUnregistration* unregistration);

// --- Voice records -------------------------------------------------------------------------

struct XAudioEffectChainEntry {
  uint8_t effectId = 0;
  uint32_t createValue = 0;
};

// The effects of a voice, processed in order. Every effect starts enabled.
struct XAudioEffectChain {
  uint8_t count = 0;
  const XAudioEffectChainEntry* entries = nullptr;
};

struct XAudioChannelRoute {
  uint8_t inputChannel = 0;
  uint8_t outputChannel = 0;
  float volume = 1.0f;
};

struct XAudioChannelMap {
  uint8_t count = 0;
  const XAudioChannelRoute* routes = nullptr;
};

// A destination of a voice. A null voice is the master. Without a channel map the voice's
// channel k reaches the destination's channel k, and a mono voice reaches channels 0 and 1.
// Routes that name a channel the voice or the destination does not have carry nothing.
struct XAudioVoiceOutputEntry {
  XAudioVoice* voice = nullptr;
  const XAudioChannelMap* channelMap = nullptr;
};

// Null (or no entries) sends the voice to the master with the default map.
struct XAudioVoiceOutput {
  uint8_t count = 0;
  const XAudioVoiceOutputEntry* entries = nullptr;
};

constexpr uint8_t kXAudioFormatPcm = 1;  // 16-bit samples in console (big-endian) order
constexpr uint8_t kXAudioFormatXma = 4;  // XMA2 packets; the streams' channels are merged in order
// 32-bit floats in host order, interleaved. No console title makes such a voice: it is how the
// desktop's own players (the Visualiser's music) hand the engine what they decoded.
constexpr uint8_t kXAudioFormatFloat = 3;

struct XAudioXmaStream {
  uint32_t sampleRate = 0;
  uint8_t channelCount = 0;
};

struct XAudioSourceVoiceInit {
  uint8_t format = 0;        // kXAudioFormatPcm, kXAudioFormatXma or kXAudioFormatFloat
  uint8_t channelCount = 0;  // PCM and float: channels; XMA: the number of streams
  // PCM and float: stream 0's rate is the voice's rate. XMA: one entry per stream, all at one rate.
  std::array<XAudioXmaStream, kXAudioMaxXmaStreams> streams{};
  // Kept as given; the mix does not depend on them.
  uint8_t voiceOption = 0;
  uint8_t at57 = 0;
  uint8_t at58 = 0;
  uint8_t at59 = 0;
  float at60 = 0.0f;
  const XAudioEffectChain* effectChain = nullptr;
  const XAudioVoiceOutput* output = nullptr;
};

struct XAudioSubmixVoiceInit {
  uint8_t at0 = 0;
  uint8_t channelCount = 0;           // 1 to 6
  uint32_t sampleRate = 0;            // 48000
  std::array<uint8_t, 3> settings{};  // the game passes 1, 8, 1; kept
  const XAudioEffectChain* effectChain = nullptr;
  const XAudioVoiceOutput* output = nullptr;  // destinations must be the master
};

// Loop regions are in frames of the data. The region [loopBegin, loopBegin + loopLength) plays
// loopCount more times after the first pass through it (-1 for ever); a region running past the
// data ends with the data, and an empty region or a count of 0 plays the data straight through.
// Playback starts at playBegin.
struct XAudioBuffer {
  const uint8_t* data = nullptr;
  uint32_t size = 0;  // bytes; whole frames are played
  int32_t loopCount = 0;
  uint32_t loopBegin = 0;
  uint32_t loopLength = 0;
  uint32_t playBegin = 0;
};

// The same for XMA data, with the region given by its end sample.
struct XAudioXmaBuffer {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  int32_t loopCount = 0;
  uint32_t loopBegin = 0;
  uint32_t loopEnd = 0;
  uint32_t playBegin = 0;
  uint32_t reserved0 = 0;
  uint32_t reserved1 = 0;
};

constexpr uint8_t kXAudioVoiceRunning = 0x01;  // started, not stopped, data still to play
constexpr uint8_t kXAudioVoicePending = 0x02;  // submitted data not yet played out

struct XAudioVoiceState {
  uint8_t flags = 0;
  uint32_t buffersQueued = 0;
};

struct XAudioSourceVoicePosition {
  uint32_t samplesPlayed = 0;  // source frames consumed since the voice was made, across loops
};

// --- Voices ----------------------------------------------------------------------------------

HResult XAudioCreateSourceVoice(const XAudioSourceVoiceInit* init, XAudioVoice** voice);
HResult XAudioCreateSubmixVoice(const XAudioSubmixVoiceInit* init, XAudioVoice** voice);

// The data must stay in place until the buffer has played or the voice is flushed or released.
// A PCM or float voice takes these; the data is in the voice's own sample format.
HResult XAudioSourceVoice_SubmitBuffer(XAudioVoice* voice, const XAudioBuffer* buffer,
                                       uint32_t flags);
HResult XAudioSourceVoice_SubmitXmaBuffer(XAudioVoice* voice, const XAudioXmaBuffer* buffer,
                                          uint32_t flags);
HResult XAudioSourceVoice_Start(XAudioVoice* voice, uint32_t flags);
// A pause: the voice keeps its place and its data.
HResult XAudioSourceVoice_Stop(XAudioVoice* voice, uint32_t flags);
// Stops and drops every queued buffer.
HResult XAudioSourceVoice_StopAndFlush(XAudioVoice* voice);
HResult XAudioSourceVoice_GetPosition(XAudioVoice* voice, XAudioSourceVoicePosition* position);
// An exponent in octaves: the voice plays at 2^exponent times its rate (limited to 10 octaves
// either way); a value that is not finite is refused.
HResult XAudioSourceVoice_SetPitch(XAudioVoice* voice, float exponent);

HResult XAudioVoice_Release(XAudioVoice* voice);
HResult XAudioVoice_GetState(XAudioVoice* voice, XAudioVoiceState* state);
HResult XAudioVoice_SetVolume(XAudioVoice* voice, float volume);
// A disabled effect is bypassed: its frame passes on unchanged and Process is not called.
HResult XAudioVoice_SetEffectState(XAudioVoice* voice, uint32_t chainIndex, bool enabled);
HResult XAudioVoice_SetEffectParam(XAudioVoice* voice, uint32_t chainIndex, uint32_t parameterId,
                                   uint32_t count, const XAudioEffectParamValue* value);
HResult XAudioVoice_GetEffectParam(XAudioVoice* voice, uint32_t chainIndex, uint32_t parameterId,
                                   uint32_t count, XAudioEffectParamValue* value);

// The engine lock, recursive; effects take it around their parameter work. A release by a
// thread that does not hold it changes nothing.
HResult XAudioEngineLock(uint32_t code);

}  // namespace loom::audio
