/*
 * Mixes the playing voices into stereo passes. Render sends each source through its effect chain
 * into submix voices or the master, then the submixes into the master, folds that down to two
 * channels and limits the peaks. voices_ owns the voices under number handles, while sources_ and
 * submixes_ point to the same objects in creation order. One global engine is started by
 * XAudioInitialize and joined to a device by AttachEngineOutput, in either order. Render takes
 * lock_ itself; the methods that change voices do not, so Render has to be kept out while they
 * run.
 */
#include "runtime/audio/audio_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "runtime/audio/denormals.h"
#include "runtime/audio/engine_voice.h"
#include "runtime/logging/logging.h"

namespace loom::audio {
namespace {

// An effect asking for more than this for one instance is refused rather than trusted.
constexpr uint32_t kMaxEffectInstanceBytes = 64u << 20;
// 1 / sqrt(2): a channel sent to both sides at this gain keeps its power, 0.5 + 0.5 = 1.
constexpr float kCentreToSide = 0.70710678f;
constexpr float kLowFrequencyToSide = 0.5f;

// Guards g_engine and g_output; g_currentEngine repeats the engine's address for readers that do
// not take the lock.
std::mutex g_engineMutex;
std::unique_ptr<Engine> g_engine;
std::atomic<Engine*> g_currentEngine{nullptr};
AudioSystem* g_output = nullptr;

void ConnectOutput(AudioSystem* output, Engine* engine) {
  if (output == nullptr) return;
  if (engine == nullptr) {
    output->SetRenderCallback({});
  } else {
    // The callback holds a bare pointer, so it has to be taken off before the engine is destroyed.
    output->SetRenderCallback([engine](PassBuffer out) { engine->Render(out); });
  }
}

// Mono goes to the first two channels at full gain. Otherwise channel k goes to k and those the
// destination lacks are dropped: six into two keeps 0 and 1.
std::vector<XAudioChannelRoute> DefaultRoutes(uint32_t channels, uint32_t destination_channels) {
  std::vector<XAudioChannelRoute> routes;
  if (channels == 1) {
    routes.push_back({0, 0, 1.0f});
    if (destination_channels > 1) routes.push_back({0, 1, 1.0f});
    return routes;
  }
  for (uint32_t k = 0; k < std::min(channels, destination_channels); ++k) {
    routes.push_back({static_cast<uint8_t>(k), static_cast<uint8_t>(k), 1.0f});
  }
  return routes;
}

}  // namespace

void OutputLimiter::Process(float* stereo, uint32_t frames) {
  constexpr float kAttackStep = 1.0f / kAttackFrames;
  // The share of the distance to 1 that the gain regains in each frame; after kReleaseSeconds
  // about 37% of the distance is left.
  static const float release =
      static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * kOutputSampleRate)));
  wanted_.assign(frames, 1.0f);
  bool over = false;
  for (uint32_t i = 0; i < frames; ++i) {
    const float peak = std::max(std::fabs(stereo[2 * i]), std::fabs(stereo[2 * i + 1]));
    if (peak > 1.0f) {
      wanted_[i] = kCeiling / peak;
      over = true;
    }
  }
  // With no peak above 1 and no release under way the samples stay exactly as they are.
  if (!over && gain_ == 1.0f) return;
  // Each frame's gain may be at most a step above the next one's: the gain is on its way down
  // before a loud frame rather than jumping at it.
  for (uint32_t i = frames; i-- > 1;) {
    // Runs from the last frame back to the first. A loud frame 10 that wants 0.5 lets frame 9 have
    // at most 0.5 plus one step and frame 8 two steps.
    wanted_[i - 1] = std::min(wanted_[i - 1], wanted_[i] + kAttackStep);
  }
  float gain = gain_;
  for (uint32_t i = 0; i < frames; ++i) {
    // The gain climbs back slowly but drops to the wanted value at once, and both sides share it
    // so that the stereo balance holds.
    gain = std::min(gain + (1.0f - gain) * release, wanted_[i]);
    stereo[2 * i] *= gain;
    stereo[2 * i + 1] *= gain;
  }
  // Close enough to 1 to be 1: a mix within full scale then passes as it is again.
  gain_ = gain > 0.99999f ? 1.0f : gain;
}

// The master holds one channel after another: channel c starts at c * kXAudioFrameSamples.
Engine::Engine(const XAudioEngineParameters& parameters)
    : parameters_(parameters), master_(size_t{kXAudioMaxChannels} * kXAudioFrameSamples, 0.0f) {}

Engine::~Engine() {
  lock_.Enter();
  sources_.clear();
  submixes_.clear();
  voices_.clear();
  lock_.Leave();
}

size_t Engine::voice_count() const { return voices_.size(); }

void Engine::Render(PassBuffer out) {
  // Decaying sounds end in denormal numbers, which are slow to compute with on many processors.
  ScopedFlushDenormals flush;
  lock_.Enter();
  std::fill(master_.begin(), master_.end(), 0.0f);
  // Sources are mixed into the submix frames below, so these start from silence.
  for (EngineVoice* submix : submixes_) submix->ClearFrame();
  for (EngineVoice* voice : sources_) {
    // A source that is stopped or has no data is skipped whole, its effect chain included.
    if (!voice->started || !voice->player->HasData()) continue;
    // Source frames to advance for each output frame, with pitch in octaves: half the output rate
    // at pitch 1 gives 0.5 * 2 = 1.
    const double step = static_cast<double>(voice->sample_rate) / kOutputSampleRate *
                        std::exp2(static_cast<double>(voice->pitch));
    voice->player->Render(step, voice->frame(), kXAudioFrameSamples);
    voice->RunChain();
    voice->MixInto(master_.data(), kXAudioMaxChannels);
  }
  for (EngineVoice* submix : submixes_) {
    submix->RunChain();
    submix->MixInto(master_.data(), kXAudioMaxChannels);
  }
  const float* plane[kXAudioMaxChannels];
  for (uint32_t c = 0; c < kXAudioMaxChannels; ++c) {
    plane[c] = master_.data() + size_t{c} * kXAudioFrameSamples;
  }
  for (uint32_t i = 0; i < kFramesPerPass; ++i) {
    // Centre and low frequency go to both sides alike. With every channel at 1 a side reaches 1 +
    // 0.707 + 0.5 + 0.707 = 2.914, which the limiter then brings down.
    const float shared = kCentreToSide * plane[2][i] + kLowFrequencyToSide * plane[3][i];
    out[2 * i] = plane[0][i] + shared + kCentreToSide * plane[4][i];
    out[2 * i + 1] = plane[1][i] + shared + kCentreToSide * plane[5][i];
  }
  limiter_.Process(out.data(), kFramesPerPass);
  lock_.Leave();
}

std::vector<float> Engine::RenderPasses(uint32_t passes) {
  std::vector<float> out(size_t{passes} * kSamplesPerPass);
  for (uint32_t p = 0; p < passes; ++p) {
    Render(PassBuffer(out.data() + size_t{p} * kSamplesPerPass, kSamplesPerPass));
  }
  return out;
}

// All entries or none are registered: a refused entry takes back the ids added before it.
HResult Engine::RegisterEffect(XAudioEffectRegistration& registration) {
  std::vector<uint8_t> added;
  for (uint8_t i = 0; i < registration.count; ++i) {
    XAudioEffectRegistrationEntry& entry = registration.entries[i];
    uint8_t id = 0;
    for (int tries = 0; tries < 255 && id == 0; ++tries) {
      const uint8_t candidate = next_effect_id_;
      // Goes from 255 to 1, which leaves 0 to mean that no id was free.
      next_effect_id_ = next_effect_id_ == 255 ? 1 : static_cast<uint8_t>(next_effect_id_ + 1);
      if (effect_types_.find(candidate) == effect_types_.end()) id = candidate;
    }
    if (entry.size == nullptr || entry.create == nullptr || id == 0) {
      for (uint8_t undo : added) effect_types_.erase(undo);
      LOOM_LOG_WARN("audio", "Effect registration refused (entry {} of {})", i, registration.count);
      return id == 0 ? kXAudioOutOfMemory : kXAudioInvalidArgument;
    }
    effect_types_[id] = EffectType{entry.size, entry.create};
    entry.effectId = id;
    added.push_back(id);
  }
  return kXAudioOk;
}

HResult Engine::UnregisterEffect(const XAudioEffectUnregistration& unregistration) {
  for (uint8_t i = 0; i < unregistration.count; ++i) {
    // Only the type goes; instances already built into a voice's chain stay, and an unknown id is
    // ignored.
    effect_types_.erase(unregistration.effectIds[i]);
  }
  return kXAudioOk;
}

// Asks each effect type for its size, then lets it build the instance in an arena of that size. On
// failure the effects already made stay in `voice`, which the callers discard.
HResult Engine::BuildChain(const XAudioEffectChain* chain, EngineVoice& voice) {
  if (chain == nullptr || chain->count == 0) return kXAudioOk;
  if (chain->entries == nullptr) return kXAudioInvalidArgument;
  for (uint8_t i = 0; i < chain->count; ++i) {
    const XAudioEffectChainEntry& entry = chain->entries[i];
    const auto type = effect_types_.find(entry.effectId);
    if (type == effect_types_.end()) {
      LOOM_LOG_WARN("audio", "Effect chain names effect {}, which is not registered",
                    entry.effectId);
      return kXAudioInvalidArgument;
    }
    const XAudioEffectCreateRecord record{entry.effectId, entry.createValue};
    uint32_t size = 0;
    if (type->second.size(&record, &size) != kXAudioOk || size == 0 ||
        size > kMaxEffectInstanceBytes) {
      LOOM_LOG_WARN("audio", "Effect {} reported an instance size of {} bytes", entry.effectId,
                    size);
      return kXAudioFail;
    }
    ChainEffect effect;
    effect.memory = std::make_unique<EffectArena>(size);
    if (!effect.memory->valid()) return kXAudioOutOfMemory;
    if (type->second.create(&record, effect.memory.get(), &effect.effect) != kXAudioOk ||
        effect.effect == nullptr) {
      LOOM_LOG_WARN("audio", "Effect {} could not make an instance", entry.effectId);
      return kXAudioFail;
    }
    XAudioEffectInfo info;
    effect.effect->GetInfo(&info);
    voice.chain.push_back(std::move(effect));
  }
  return kXAudioOk;
}

// With no outputs given the voice feeds the master, marked by a null destination. `submix` says
// that the voice being built is itself a submix.
HResult Engine::BuildOutputs(const XAudioVoiceOutput* output, EngineVoice& voice, bool submix) {
  if (output == nullptr || output->count == 0) {
    voice.outputs.push_back({nullptr, DefaultRoutes(voice.channels(), kXAudioMaxChannels)});
    return kXAudioOk;
  }
  if (output->entries == nullptr) return kXAudioInvalidArgument;
  for (uint8_t i = 0; i < output->count; ++i) {
    const XAudioVoiceOutputEntry& entry = output->entries[i];
    VoiceOutput target;
    uint32_t destination_channels = kXAudioMaxChannels;
    if (entry.voice != nullptr) {
      EngineVoice* destination = Find(entry.voice);
      // Submix voices are mixed in creation order into the master, so a submix may feed only
      // the master.
      if (destination == nullptr || destination->kind() != EngineVoice::Kind::kSubmix || submix) {
        LOOM_LOG_WARN("audio", "Voice output {} names no submix voice it can feed", i);
        return kXAudioInvalidArgument;
      }
      target.destination = destination;
      destination_channels = destination->channels();
    }
    if (entry.channelMap != nullptr && entry.channelMap->count > 0) {
      if (entry.channelMap->routes == nullptr) return kXAudioInvalidArgument;
      target.routes.assign(entry.channelMap->routes,
                           entry.channelMap->routes + entry.channelMap->count);
    } else {
      target.routes = DefaultRoutes(voice.channels(), destination_channels);
    }
    voice.outputs.push_back(std::move(target));
  }
  return kXAudioOk;
}

// The handle is a running number dressed as a pointer and must not be dereferenced. Numbers are
// not used twice, so Find gives null for a released voice instead of a newer one.
XAudioVoice* Engine::Adopt(std::unique_ptr<EngineVoice> voice) {
  const uintptr_t handle = next_handle_++;
  EngineVoice* raw = voice.get();
  voices_.emplace(handle, std::move(voice));
  (raw->kind() == EngineVoice::Kind::kSource ? sources_ : submixes_).push_back(raw);
  return reinterpret_cast<XAudioVoice*>(handle);
}

HResult Engine::CreateSourceVoice(const XAudioSourceVoiceInit& init, XAudioVoice** handle) {
  uint32_t channels = 0;
  uint32_t rate = 0;
  XmaStreamLayout layout;
  if (init.format == kXAudioFormatPcm || init.format == kXAudioFormatFloat) {
    channels = init.channelCount;
    rate = init.streams[0].sampleRate;
  } else if (init.format == kXAudioFormatXma) {
    // For this format channelCount counts streams, each of one or two channels: streams of 2, 2
    // and 1 give a voice of 5 channels.
    layout.streamCount = init.channelCount;
    if (layout.streamCount == 0 || layout.streamCount > kXAudioMaxXmaStreams) {
      return kXAudioInvalidArgument;
    }
    layout.sampleRate = init.streams[0].sampleRate;
    for (uint32_t i = 0; i < layout.streamCount; ++i) {
      const XAudioXmaStream& stream = init.streams[i];
      if (stream.sampleRate != layout.sampleRate || stream.channelCount == 0 ||
          stream.channelCount > 2) {
        return kXAudioInvalidArgument;
      }
      layout.streamChannels[i] = stream.channelCount;
      layout.channelCount += stream.channelCount;
    }
    channels = layout.channelCount;
    rate = layout.sampleRate;
  } else {
    return kXAudioInvalidArgument;
  }
  if (channels == 0 || channels > kXAudioMaxChannels || rate == 0 || rate > kXAudioMaxSampleRate) {
    return kXAudioInvalidArgument;
  }
  auto voice = std::make_unique<EngineVoice>(EngineVoice::Kind::kSource, channels);
  voice->format = init.format;
  voice->sample_rate = rate;
  voice->layout = layout;
  // The voice is not in any list until outputs and chain are built, so a failure here simply
  // destroys it.
  if (const HResult result = BuildOutputs(init.output, *voice, false); result != kXAudioOk) {
    return result;
  }
  if (const HResult result = BuildChain(init.effectChain, *voice); result != kXAudioOk) {
    return result;
  }
  *handle = Adopt(std::move(voice));
  return kXAudioOk;
}

HResult Engine::CreateSubmixVoice(const XAudioSubmixVoiceInit& init, XAudioVoice** handle) {
  // Render mixes submixes without resampling, so one fixed rate is accepted.
  if (init.channelCount == 0 || init.channelCount > kXAudioMaxChannels ||
      init.sampleRate != kXAudioSubmixSampleRate) {
    return kXAudioInvalidArgument;
  }
  auto voice = std::make_unique<EngineVoice>(EngineVoice::Kind::kSubmix, init.channelCount);
  if (const HResult result = BuildOutputs(init.output, *voice, true); result != kXAudioOk) {
    return result;
  }
  if (const HResult result = BuildChain(init.effectChain, *voice); result != kXAudioOk) {
    return result;
  }
  *handle = Adopt(std::move(voice));
  return kXAudioOk;
}

HResult Engine::ReleaseVoice(XAudioVoice* handle) {
  const auto it = voices_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == voices_.end()) return kXAudioInvalidHandle;
  EngineVoice* voice = it->second.get();
  std::erase(sources_, voice);
  std::erase(submixes_, voice);
  if (voice->kind() == EngineVoice::Kind::kSubmix) {
    // What was sent to it goes nowhere from now on.
    for (auto& [other_handle, other] : voices_) {
      // A voice left without outputs is not sent to the master instead; it plays on unheard.
      std::erase_if(other->outputs,
                    [voice](const VoiceOutput& output) { return output.destination == voice; });
    }
  }
  voices_.erase(it);
  return kXAudioOk;
}

EngineVoice* Engine::Find(XAudioVoice* handle) const {
  const auto it = voices_.find(reinterpret_cast<uintptr_t>(handle));
  return it == voices_.end() ? nullptr : it->second.get();
}

// Pairs with the release stores, so whoever gets the pointer sees a fully built engine.
Engine* CurrentEngine() { return g_currentEngine.load(std::memory_order_acquire); }

HResult XAudioInitialize(const XAudioEngineParameters* parameters) {
  std::lock_guard lock(g_engineMutex);
  if (g_engine) return kXAudioOk;
  g_engine =
      std::make_unique<Engine>(parameters != nullptr ? *parameters : XAudioEngineParameters{});
  g_currentEngine.store(g_engine.get(), std::memory_order_release);
  ConnectOutput(g_output, g_engine.get());
  LOOM_LOG_INFO("audio", "Audio engine started: {} Hz, {} frames a pass, {} output",
                kOutputSampleRate, kFramesPerPass, g_output != nullptr ? "device" : "offline");
  return kXAudioOk;
}

void AttachEngineOutput(AudioSystem* output) {
  std::lock_guard lock(g_engineMutex);
  if (g_output == output) return;
  if (g_output != nullptr && g_engine) ConnectOutput(g_output, nullptr);
  g_output = output;
  ConnectOutput(g_output, g_engine.get());
}

// First the callback, then the published pointer, then the engine, so that no new user finds it
// while it is destroyed. g_output stays set, and a later XAudioInitialize connects it again.
void ShutdownEngine() {
  std::lock_guard lock(g_engineMutex);
  if (g_output != nullptr && g_engine) ConnectOutput(g_output, nullptr);
  g_currentEngine.store(nullptr, std::memory_order_release);
  g_engine.reset();
}

}  // namespace loom::audio
