// The engine calls: each finds the engine and the voice under the engine lock, then hands the
// work to the voice.
#include "runtime/audio/xaudio.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "runtime/audio/audio_engine.h"
#include "runtime/audio/engine_voice.h"
#include "runtime/logging/logging.h"

namespace loom::audio {
namespace {

// Ten octaves are a frequency factor of 2^10 = 1024 either way.
constexpr float kMaxPitchOctaves = 10.0f;
constexpr uint32_t kMaxQueuedBuffers = 64;

// Holds the engine lock for a scope, so that an early return inside the work still releases it. It
// cannot be copied, because a copy would leave the lock a second time.
class EngineLockGuard {
 public:
  explicit EngineLockGuard(Engine& engine) : engine_(engine) { engine_.lock().Enter(); }
  ~EngineLockGuard() { engine_.lock().Leave(); }
  EngineLockGuard(const EngineLockGuard&) = delete;
  EngineLockGuard& operator=(const EngineLockGuard&) = delete;

 private:
  Engine& engine_;
};

// Runs `work` with the engine lock held and returns its result. The engine is checked first
// because the lock belongs to it; without an engine the call is refused and `work` does not run.
template <typename Work>
HResult WithEngine(const char* call, Work&& work) {
  Engine* engine = CurrentEngine();
  if (engine == nullptr) {
    LOOM_LOG_WARN("audio", "{} before XAudioInitialize", call);
    return kXAudioInvalidCall;
  }
  EngineLockGuard lock(*engine);
  return work(*engine);
}

// Runs `work` on the voice the handle names, refusing a handle that names none.
template <typename Work>
HResult WithVoice(const char* call, XAudioVoice* handle, Work&& work) {
  // The lookup and the work share one hold of the lock, so a release from another thread cannot
  // come between them and leave `voice` dangling.
  return WithEngine(call, [&](Engine& engine) -> HResult {
    EngineVoice* voice = engine.Find(handle);
    if (voice == nullptr) {
      LOOM_LOG_WARN("audio", "{}: handle {} names no voice", call, fmt::ptr(handle));
      return kXAudioInvalidHandle;
    }
    return work(*voice);
  });
}

// Narrows WithVoice to source voices. A valid handle of another kind gives kXAudioInvalidCall,
// which callers can tell from the kXAudioInvalidHandle of an unknown handle.
template <typename Work>
HResult WithSource(const char* call, XAudioVoice* handle, Work&& work) {
  return WithVoice(call, handle, [&](EngineVoice& voice) -> HResult {
    if (voice.kind() != EngineVoice::Kind::kSource) return kXAudioInvalidCall;
    return work(voice);
  });
}

// Passes `work` one entry of the voice's effect chain, whatever the voice's kind. Indexes count
// from 0: a chain of two takes 0 and 1, and an empty chain refuses any index.
template <typename Work>
HResult WithEffect(const char* call, XAudioVoice* handle, uint32_t chain_index, Work&& work) {
  return WithVoice(call, handle, [&](EngineVoice& voice) -> HResult {
    if (chain_index >= voice.chain.size()) return kXAudioInvalidArgument;
    return work(voice.chain[chain_index]);
  });
}

// Takes ownership of the reader either way: at the limit it is destroyed on return and the voice's
// queue stays as it was. Room comes back when the player has read a buffer to its end, or on a
// flush.
HResult Queue(EngineVoice& voice, std::unique_ptr<BufferReader> reader) {
  if (voice.player->queued() >= kMaxQueuedBuffers) return kXAudioFail;
  voice.player->Queue(std::move(reader));
  return kXAudioOk;
}

}  // namespace

HResult XAudioEffect_GetFrameInfo(const XAudioEffectFrame* frame, XAudioFrameInfo* info) {
  if (frame == nullptr || info == nullptr) return kXAudioInvalidArgument;
  *info = frame->info;
  return kXAudioOk;
}

HResult XAudioRegisterEffect(XAudioEffectRegistration* registration) {
  // A count of 0 may come with null entries; only a count that promises entries needs the pointer.
  if (registration == nullptr || (registration->count > 0 && registration->entries == nullptr)) {
    return kXAudioInvalidArgument;
  }
  return WithEngine("XAudioRegisterEffect",
                    [&](Engine& engine) { return engine.RegisterEffect(*registration); });
}

HResult XAudioUnregisterEffect(const XAudioEffectUnregistration* unregistration) {
  if (unregistration == nullptr ||
      (unregistration->count > 0 && unregistration->effectIds == nullptr)) {
    return kXAudioInvalidArgument;
  }
  return WithEngine("XAudioUnregisterEffect",
                    [&](Engine& engine) { return engine.UnregisterEffect(*unregistration); });
}

HResult XAudioCreateSourceVoice(const XAudioSourceVoiceInit* init, XAudioVoice** voice) {
  // Arguments are checked before the engine is looked up, so a null one gives
  // kXAudioInvalidArgument even with no engine.
  if (init == nullptr || voice == nullptr) return kXAudioInvalidArgument;
  return WithEngine("XAudioCreateSourceVoice",
                    [&](Engine& engine) { return engine.CreateSourceVoice(*init, voice); });
}

HResult XAudioCreateSubmixVoice(const XAudioSubmixVoiceInit* init, XAudioVoice** voice) {
  if (init == nullptr || voice == nullptr) return kXAudioInvalidArgument;
  return WithEngine("XAudioCreateSubmixVoice",
                    [&](Engine& engine) { return engine.CreateSubmixVoice(*init, voice); });
}

HResult XAudioSourceVoice_SubmitBuffer(XAudioVoice* handle, const XAudioBuffer* buffer,
                                       uint32_t /*flags*/) {
  return WithSource("XAudioSourceVoice_SubmitBuffer", handle, [&](EngineVoice& voice) -> HResult {
    if (voice.format != kXAudioFormatPcm && voice.format != kXAudioFormatFloat) {
      return kXAudioInvalidCall;
    }
    // An empty buffer may have null data. A loopCount of -1 is the lowest accepted.
    if (buffer == nullptr || (buffer->data == nullptr && buffer->size != 0) ||
        buffer->loopCount < -1) {
      return kXAudioInvalidArgument;
    }
    LoopRegion loop;
    loop.count = buffer->loopCount;
    loop.begin = buffer->loopBegin;
    // Added in 64 bits and capped, as a 32-bit sum could wrap to an end before the begin:
    // 4294967000 + 1000 would become 704, but gives 4294967295 here.
    loop.end = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{buffer->loopBegin} + buffer->loopLength, UINT32_MAX));
    loop.playBegin = buffer->playBegin;
    const std::span<const uint8_t> data(buffer->data, buffer->size);
    // PCM data is read as big-endian 16-bit samples, float data in the host's own byte order.
    const MemorySamples samples = voice.format == kXAudioFormatFloat ? MemorySamples::kHostFloat
                                                                     : MemorySamples::kBigEndian16;
    return Queue(voice,
                 std::make_unique<MemoryBufferReader>(data, voice.channels(), loop, samples));
  });
}

HResult XAudioSourceVoice_SubmitXmaBuffer(XAudioVoice* handle, const XAudioXmaBuffer* buffer,
                                          uint32_t /*flags*/) {
  return WithSource(
      "XAudioSourceVoice_SubmitXmaBuffer", handle, [&](EngineVoice& voice) -> HResult {
        if (voice.format != kXAudioFormatXma) return kXAudioInvalidCall;
        // Unlike SubmitBuffer, this refuses an empty buffer.
        if (buffer == nullptr || buffer->data == nullptr || buffer->size == 0 ||
            buffer->loopCount < -1) {
          return kXAudioInvalidArgument;
        }
        // The decoder is created before anything is queued, so data it cannot take fails this call
        // and leaves the queue unchanged.
        std::unique_ptr<XmaDecoder> decoder =
            CreateXmaDecoder(voice.layout, std::span<const uint8_t>(buffer->data, buffer->size));
        if (!decoder) {
          LOOM_LOG_WARN("audio", "XMA buffer of {} bytes cannot be decoded", buffer->size);
          return kXAudioFail;
        }
        LoopRegion loop;
        loop.count = buffer->loopCount;
        loop.begin = buffer->loopBegin;
        // XMA buffers give the loop's end directly, where SubmitBuffer works it out from a length.
        loop.end = buffer->loopEnd;
        loop.playBegin = buffer->playBegin;
        return Queue(voice,
                     std::make_unique<XmaBufferReader>(std::move(decoder), voice.channels(), loop));
      });
}

HResult XAudioSourceVoice_Start(XAudioVoice* handle, uint32_t /*flags*/) {
  return WithSource("XAudioSourceVoice_Start", handle, [](EngineVoice& voice) {
    voice.started = true;
    return kXAudioOk;
  });
}

HResult XAudioSourceVoice_Stop(XAudioVoice* handle, uint32_t /*flags*/) {
  return WithSource("XAudioSourceVoice_Stop", handle, [](EngineVoice& voice) {
    // The queue and the play head stay as they are, so a later Start can go on from the same
    // place.
    voice.started = false;
    return kXAudioOk;
  });
}

HResult XAudioSourceVoice_StopAndFlush(XAudioVoice* handle) {
  return WithSource("XAudioSourceVoice_StopAndFlush", handle, [](EngineVoice& voice) {
    voice.started = false;
    // Drops the queue and the frames read ahead, but not the played() count: GetPosition does not
    // go back to 0 after a flush.
    voice.player->Flush();
    return kXAudioOk;
  });
}

HResult XAudioSourceVoice_GetPosition(XAudioVoice* handle, XAudioSourceVoicePosition* position) {
  if (position == nullptr) return kXAudioInvalidArgument;
  return WithSource("XAudioSourceVoice_GetPosition", handle, [&](EngineVoice& voice) {
    // Keeps the low 32 bits of a 64-bit count, so the position wraps to 0 after 4294967296 source
    // frames, about 24.9 hours at 48000 Hz.
    position->samplesPlayed = static_cast<uint32_t>(voice.player->played());
    return kXAudioOk;
  });
}

HResult XAudioSourceVoice_SetPitch(XAudioVoice* handle, float exponent) {
  // Needed before the clamp, which would let a NaN through because comparisons with it are false.
  if (!std::isfinite(exponent)) return kXAudioInvalidArgument;
  return WithSource("XAudioSourceVoice_SetPitch", handle, [&](EngineVoice& voice) {
    voice.pitch = std::clamp(exponent, -kMaxPitchOctaves, kMaxPitchOctaves);
    return kXAudioOk;
  });
}

HResult XAudioVoice_Release(XAudioVoice* handle) {
  // Uses WithEngine rather than WithVoice, since ReleaseVoice takes the handle itself and reports
  // one it does not know.
  return WithEngine("XAudioVoice_Release", [&](Engine& engine) {
    const HResult result = engine.ReleaseVoice(handle);
    if (result != kXAudioOk) {
      LOOM_LOG_WARN("audio", "XAudioVoice_Release: handle {} names no voice", fmt::ptr(handle));
    }
    return result;
  });
}

HResult XAudioVoice_GetState(XAudioVoice* handle, XAudioVoiceState* state) {
  if (state == nullptr) return kXAudioInvalidArgument;
  return WithVoice("XAudioVoice_GetState", handle, [&](EngineVoice& voice) {
    *state = XAudioVoiceState{};
    if (voice.kind() == EngineVoice::Kind::kSource) {
      // Counts frames read ahead as well as queued buffers, so a voice can be pending with
      // buffersQueued at 0 while its last frames play. A started voice with nothing left to play
      // is not reported as running.
      const bool pending = voice.player->HasData();
      state->flags = static_cast<uint8_t>((pending ? kXAudioVoicePending : 0) |
                                          (pending && voice.started ? kXAudioVoiceRunning : 0));
      state->buffersQueued = voice.player->queued();
    } else {
      // Other kinds have no start or stop here, so they are reported as running.
      state->flags = kXAudioVoiceRunning;
    }
    return kXAudioOk;
  });
}

HResult XAudioVoice_SetVolume(XAudioVoice* handle, float volume) {
  if (!std::isfinite(volume)) return kXAudioInvalidArgument;
  return WithVoice("XAudioVoice_SetVolume", handle, [&](EngineVoice& voice) {
    // Stored without a clamp: negative values and values above 1 are kept as given.
    voice.volume = volume;
    return kXAudioOk;
  });
}

HResult XAudioVoice_SetEffectState(XAudioVoice* handle, uint32_t chainIndex, bool enabled) {
  return WithEffect("XAudioVoice_SetEffectState", handle, chainIndex, [&](ChainEffect& effect) {
    // The effect stays in the chain while disabled, so the indexes of the others do not shift.
    effect.enabled = enabled;
    return kXAudioOk;
  });
}

HResult XAudioVoice_SetEffectParam(XAudioVoice* handle, uint32_t chainIndex, uint32_t parameterId,
                                   uint32_t count, const XAudioEffectParamValue* value) {
  if (value == nullptr) return kXAudioInvalidArgument;
  return WithEffect("XAudioVoice_SetEffectParam", handle, chainIndex, [&](ChainEffect& effect) {
    // Only the pointer is checked here; parameterId and count go to the effect, whose result is
    // returned.
    return effect.effect->SetParameter(parameterId, count, value);
  });
}

HResult XAudioVoice_GetEffectParam(XAudioVoice* handle, uint32_t chainIndex, uint32_t parameterId,
                                   uint32_t count, XAudioEffectParamValue* value) {
  if (value == nullptr) return kXAudioInvalidArgument;
  return WithEffect("XAudioVoice_GetEffectParam", handle, chainIndex, [&](ChainEffect& effect) {
    return effect.effect->GetParameter(parameterId, count, value);
  });
}

// Takes or releases the lock that the other calls hold while they work. A take outlasts this call,
// so the caller must pair it with a release; until then calls from other threads wait.
HResult XAudioEngineLock(uint32_t code) {
  Engine* engine = CurrentEngine();
  if (engine == nullptr) return kXAudioInvalidCall;
  if (code == kXAudioLockTake) {
    engine->lock().Enter();
  } else if (code == kXAudioLockRelease) {
    engine->lock().Leave();
  } else {
    return kXAudioInvalidArgument;
  }
  return kXAudioOk;
}

}  // namespace loom::audio
