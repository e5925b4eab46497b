/*
 * Loads a song into memory, builds a source voice for it and turns the voice's played-sample count
 * into song time. Loading tries PCM first and falls back to XMA, and both routes fill the same
 * fields: data, rate, loop points and end. CreateVoice and SubmitBuffer hand these over at load
 * and again at a restart, since a new start point means a new voice. UpdatePosition has to run
 * before the time queries, which read the positions it stored. Stop clears the track name and loop
 * count, so both are set after it and before LoadAndPlay.
 */
#include "game/audio/music_stream.h"

#include <fmt/format.h>

#include <cmath>
#include <new>
#include <string>

#include "game/audio/wave_file.h"
#include "game/flow/session_settings.h"
#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

namespace xa = loom::audio;

// Clearing the low seven bits rounds down: 1000 becomes 896, which is 7 x 128.
constexpr uint32_t kBlockMask = ~uint32_t{127};  // loop points and starts: whole 128-sample blocks
constexpr size_t kFileNameCapacity = 260;

[[noreturn]] void MusicFailed(std::string_view message, std::string_view path) {
  LOOM_LOG_ERROR("game", "{}: {}", message, path);
  ReportDiscError(message);
}

// The PCM songs the voice plays: 16-bit, with channels it has and a rate.
bool PlayablePcm(const WaveFormat& format) {
  return format.bitsPerSample == 16 && format.channels != 0 &&
         format.channels <= xa::kXAudioMaxChannels && format.samplesPerSecond != 0;
}

bool VoiceRunning(xa::XAudioVoice* voice) {
  xa::XAudioVoiceState state;
  xa::XAudioVoice_GetState(voice, &state);
  return (state.flags & xa::kXAudioVoiceRunning) != 0;
}

// Seconds of a sample count; a stream with no rate has no time.
float Seconds(uint32_t samples, uint32_t rate) {
  // Above 16,777,216 samples, about 350 seconds at 48,000 Hz, a float no longer holds each whole
  // count, so times there are slightly rounded.
  return rate == 0 ? 0.0f : static_cast<float>(samples) / static_cast<float>(rate);
}

// The clock's time of a sample position: with the clock offset, and in the speed-up sessions
// less the pitch correction at the current rate.
float MusicTime(uint32_t samples, uint32_t rate) {
  const SessionSettings& session = Session();
  const md::ModuleData& data = md::Data();
  const float t = Seconds(samples, rate);
  if (session.twoPlayerVariant != 0 && session.onePlayerVariant != 1) {
    return data.clockTuning_offset + t;
  }
  // The exponent is the session's, not the stream's pitch field. At exponent 0 the power is 1 and
  // the correction comes off exactly once.
  const auto speed = static_cast<float>(std::pow(data.kPitchBase, session.musicPitchExponent));
  return data.clockTuning_offset + (t - data.clockTuning_correction * speed);
}

}  // namespace

MusicStream::MusicStream() {
  // Stop walks the registered effects, so registration comes first.
  RegisterAudioEffectTypes(effects);
  Stop();
}

// The voice goes first, because its buffers point into sampleData, which is freed with the other
// members after this body.
MusicStream::~MusicStream() {
  if (voice != nullptr) {
    xa::XAudioSourceVoice_StopAndFlush(voice);
    xa::XAudioVoice_Release(voice);
  }
}

void MusicStream::SetTrack(std::string_view name) {
  trackName = std::string(name);
  fileName = TrackFilePart(name);
}

std::string MusicStream::TrackFilePart(std::string_view name) {
  // The name part as the run time's path split gives it, in its fixed buffer.
  std::string_view part = name;
  // The folder is cut before the dot is sought, so a dot in a folder name does not count:
  // a.b/song.v2.xma gives song.v2.
  const size_t slash = part.find_last_of("\\/:");
  if (slash != std::string_view::npos) part = part.substr(slash + 1);
  const size_t dot = part.rfind('.');
  if (dot != std::string_view::npos) part = part.substr(0, dot);
  return std::string(part.substr(0, kFileNameCapacity - 1));
}

// The result is a view of the module's message, not of a local string. The text in why is written
// only for refusals under the open message and is otherwise left as it was.
std::string_view MusicStream::FileProblem(std::string_view path, std::string* why) {
  const md::ModuleData& data = md::Data();
  const auto say = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
  };
  // The same order of tests as LoadAndPlay, LoadPcm and LoadXma, without reading the samples.
  WaveFile file;
  WaveFormat format;
  const bool wave = file.Open(path) == 0 && file.GetFormat(&format) == 0;
  if (wave && IsPcmFormat(format)) {
    if (!PlayablePcm(format)) {
      if (format.bitsPerSample != 16) {
        say(fmt::format("{}-bit PCM; a song's PCM is 16-bit", format.bitsPerSample));
      } else if (format.samplesPerSecond == 0) {
        say("PCM without a sample rate");
      } else {
        say(fmt::format("PCM in {} channels; a song has 1 to {}", format.channels,
                        xa::kXAudioMaxChannels));
      }
      return data.kMusicOpenMessage;
    }
    if (file.dataChunk().dataSize == 0) return data.kMusicEmptyMessage;
    return {};
  }
  // Whatever did not read as PCM is tried as XMA, even a file whose plain open failed, because
  // LoadAndPlay does the same.
  if (file.OpenXma(path, false) != 0) {
    if (!wave) {
      say("it does not read as a RIFF/WAVE file with \"fmt \" and \"data\" chunks");
    } else if (format.formatTag == kWaveFormatXma) {
      say("XMA without the chunks a song needs");
    } else {
      say(fmt::format("format tag 0x{:04X}{}; a song is 16-bit PCM or XMA", format.formatTag,
                      format.formatTag == kWaveFormatFloat        ? " (float)"
                      : format.formatTag == kWaveFormatExtensible ? " (not PCM inside)"
                                                                  : ""));
    }
    return data.kMusicOpenMessage;
  }
  if (file.dataChunk().dataSize == 0) return data.kMusicEmptyMessage;
  if (file.xma2().empty()) return data.kMusicNoXma2Message;
  if (!file.HasXmaVoiceFormat()) return data.kUnsupportedSoundFormatMessage;
  return {};
}

void MusicStream::BuildPath(std::string& out, const std::string& folderPart,
                            const std::string& track) {
  out = folderPart + track;
}

// A loop from 1280 to 5120 in a song of 5000 samples gives 0, whatever loopCount holds. FillBuffer
// and UpdatePosition both ask here, so the voice and the folded position agree on the number of
// passes.
int32_t MusicStream::EffectiveLoopCount() const {
  return loopEnd > loopStart && loopEnd <= endSample ? loopCount : 0;
}

void MusicStream::UseChain(std::array<xa::XAudioEffectChainEntry, kMaxEffectTypes>& entries,
                           xa::XAudioEffectChain& descriptor) {
  // voiceInit points to the descriptor and the descriptor into entries, and CreateVoice reads them
  // after this returns, so callers pass members and not locals.
  effects.BuildChain(entries.data());
  // The voice's one effect is the pitch shift.
  descriptor = {1, &entries[effects.GetChainIndex(kPitchShiftType)]};
  voiceInit.effectChain = effects.IsRegistered(kPitchShiftType) != 0 ? &descriptor : nullptr;
}

void MusicStream::LoadXma(WaveFile& file, const std::string& path) {
  const md::ModuleData& data = md::Data();
  if (file.OpenXma(path, false) != 0) MusicFailed(data.kMusicOpenMessage, path);
  dataSize = file.dataChunk().dataSize;
  if (dataSize == 0) MusicFailed(data.kMusicEmptyMessage, path);
  sampleData.reset(new (std::nothrow) uint8_t[dataSize]);
  if (!sampleData) MusicFailed(data.kMusicNoMemoryMessage, path);
  if (file.ReadSamples(0, sampleData.get(), dataSize, nullptr) < 0) {
    MusicFailed(data.kMusicReadMessage, path);
  }
  if (file.xma2().empty()) MusicFailed(data.kMusicNoXma2Message, path);
  std::copy_n(file.xma2().begin(), xma2.size(), xma2.begin());
  loopStart = loom::memory::ReadBE32(xma2.data() + 4);
  loopEnd = loom::memory::ReadBE32(xma2.data() + 8);
  sampleRate = loom::memory::ReadBE32(xma2.data() + 12);
  endSample = loom::memory::ReadBE32(xma2.data() + 24);
  file.GetXmaVoiceInit(&voiceInit);
}

void MusicStream::LoadPcm(WaveFile& file, const std::string& path) {
  const md::ModuleData& data = md::Data();
  WaveFormat format;
  file.GetFormat(&format);
  if (!PlayablePcm(format)) MusicFailed(data.kMusicOpenMessage, path);
  pcm = true;
  dataSize = file.dataChunk().dataSize;
  if (dataSize == 0) MusicFailed(data.kMusicEmptyMessage, path);
  sampleData.reset(new (std::nothrow) uint8_t[dataSize]);
  if (!sampleData) MusicFailed(data.kMusicNoMemoryMessage, path);
  if (file.ReadPcmSamples(0, sampleData.get(), dataSize, &dataSize) < 0) {
    MusicFailed(data.kMusicReadMessage, path);
  }
  sampleRate = format.samplesPerSecond;
  // One sample spans all channels at two bytes each: 1,920,000 stereo bytes make 480,000 samples.
  // The division follows the read because the read is given dataSize to write to.
  endSample = dataSize / (2u * format.channels);
  if (file.ReadSampleLoop(&loopStart, &loopEnd) != 0) loopStart = loopEnd = 0;
  voiceInit = xa::XAudioSourceVoiceInit{};
  voiceInit.format = xa::kXAudioFormatPcm;
  voiceInit.channelCount = static_cast<uint8_t>(format.channels);
  voiceInit.streams[0].sampleRate = sampleRate;
  voiceInit.at59 = 1;
  voiceInit.output = &DefaultVoiceOutput();
}

bool MusicStream::LoadAndPlay() {
  if (active == 1) return false;
  // Only a finished load sets this to 1, so until then the queries that test it answer as for no
  // song.
  active = 0;
  std::string path;
  BuildPath(path, folder, trackName);
  pcm = false;
  {
    // XMA songs are the game's own; the built-in data carries PCM ones.
    WaveFile file;
    WaveFormat format;
    if (file.Open(path) == 0 && file.GetFormat(&format) == 0 && IsPcmFormat(format)) {
      LoadPcm(file, path);
    } else {
      LoadXma(file, path);
    }
  }
  loopStart &= kBlockMask;
  loopEnd &= kBlockMask;
  selectedEffectType = 0;
  at320 = 0;
  voiceInit.voiceOption = 1;
  voiceInit.at60 = md::Data().kVoiceInitFloat;
  UseChain(load_chain_, load_descriptor_);
  CreateVoice();
  if (SubmitBuffer() < 0) MusicFailed(md::Data().kMusicSubmitMessage, path);
  // The stored volume is applied here because SetVolume ignores calls made while there is no
  // voice.
  xa::XAudioVoice_SetVolume(voice, volume * md::Data().tuningBlock_musicVolumeFactor);
  active = 1;
  return true;
}

void MusicStream::FillBuffer() {
  const uint32_t begin = startSample & kBlockMask;
  const int32_t loops = EffectiveLoopCount();
  // The XMA record takes the loop's end, the PCM record its length: for a loop from 1280 to 5120
  // that is 5120 and 3840.
  xma_buffers_[bufferIndex] = {sampleData.get(), dataSize, loops, loopStart, loopEnd, begin, 0, 0};
  pcm_buffers_[bufferIndex] = {sampleData.get(),    dataSize, loops, loopStart,
                               loopEnd - loopStart, begin};
}

xa::HResult MusicStream::SubmitBuffer() {
  return pcm ? xa::XAudioSourceVoice_SubmitBuffer(voice, &pcm_buffers_[bufferIndex], 1)
             : xa::XAudioSourceVoice_SubmitXmaBuffer(voice, &xma_buffers_[bufferIndex], 1);
}

void MusicStream::CreateVoice() {
  const md::ModuleData& data = md::Data();
  if (voice != nullptr) ReportDiscError(data.kMusicVoiceExistsMessage);
  FillBuffer();
  if (xa::XAudioCreateSourceVoice(&voiceInit, &voice) < 0) {
    voice = nullptr;
    ReportDiscError(data.kMusicVoiceMessage);
  }
  if (effects.IsRegistered(kPitchShiftType) != 0) {
    // The registry outlives the voice, so its on/off state and parameters are sent to each new
    // one. Steps of 0.0 use the ordinary sending path without asking for a change.
    xa::XAudioVoice_SetEffectState(voice, 0, effects.IsActive(kPitchShiftType) != 0);
    for (int32_t j = 0; j < effects.GetParamCount(kPitchShiftType); ++j) {
      StepEffectParam(kPitchShiftType, j, 0.0f);
    }
  }
}

bool MusicStream::Restart(float seconds) {
  if (active == 0 || voice == nullptr) return false;
  const float samples = static_cast<float>(sampleRate) * seconds;
  // Converting to int64_t is undefined outside its range, which ends near 9.22e18, so larger and
  // non-finite values are turned away first.
  if (!std::isfinite(samples) || std::fabs(samples) >= 9.0e18f) return false;
  // Through the signed integer a negative time wraps high: -1 second at 48,000 Hz becomes
  // 4,294,919,296, past the end of a song of ordinary length, and is refused below.
  const auto s = static_cast<uint32_t>(static_cast<int64_t>(samples));
  if (s >= endSample) return false;
  startSample = s;
  xa::XAudioSourceVoice_StopAndFlush(voice);
  xa::XAudioVoice_Release(voice);
  bufferIndex = bufferIndex == 0 ? 1 : 0;
  voice = nullptr;
  UseChain(restart_chain_, restart_descriptor_);
  CreateVoice();
  if (SubmitBuffer() < 0) MusicFailed(md::Data().kMusicSubmitMessage, trackName);
  xa::XAudioVoice_SetVolume(voice, volume * md::Data().tuningBlock_musicVolumeFactor);
  xa::XAudioSourceVoice_Start(voice, 0);
  paused = 0;
  looped = 0;
  return true;
}

void MusicStream::UpdatePosition() {
  if (active == 0 || voice == nullptr || paused != 0) return;
  looped = 0;
  previousPosition = position;
  previousLoopPosition = loopPosition;
  xa::XAudioSourceVoicePosition played{0};
  xa::XAudioSourceVoice_GetPosition(voice, &played);
  position = played.samplesPlayed + startSample;
  const auto n = static_cast<uint32_t>(EffectiveLoopCount());
  const uint32_t s = loopStart;
  const uint32_t e = loopEnd;
  const uint32_t length = e - s;
  if (n == 0 || position < s) {
    loopPosition = position;
    return;
  }
  // From the end of the last pass on, the song runs past the loop end. (At the end itself the
  // voice plays the loop end's frame, not the loop start's.)
  const uint32_t last = s + (n + 1) * length;
  // For a loop from 1280 to 5120 and n = 2, last is 1280 + 3 x 3840 = 12800, and position 13000
  // becomes 13000 - 7680 = 5320, past the loop. With an endless count n + 1 wraps to 0 and last
  // would be the loop start, hence the test for -1.
  if (position >= last && static_cast<int32_t>(n) != -1) {
    loopPosition = position - n * length;
    return;
  }
  // In the same loop, position 6000 folds to 1280 + 4720 % 3840 = 2160. The test below also wants
  // position at or past the loop end, so that a restart to an earlier point of the first pass does
  // not count as a loop.
  loopPosition = length == 0 ? position : s + (position - s) % length;
  // A pass that ends exactly on the loop end has gone back as well.
  if (position >= e && loopPosition < previousLoopPosition) looped = 1;
}

float MusicStream::GetTime() const { return MusicTime(position, sampleRate); }

float MusicStream::GetLoopTime() const { return MusicTime(loopPosition, sampleRate); }

float MusicStream::GetLoopStartSeconds() const {
  return active != 0 ? Seconds(loopStart, sampleRate) : 0.0f;
}

float MusicStream::GetLoopLengthSeconds() const {
  if (active == 0 || sampleRate == 0) return 0.0f;
  // The subtraction is done in floats, so an end before the start gives a negative length and not
  // a huge unsigned one.
  return (static_cast<float>(loopEnd) - static_cast<float>(loopStart)) /
         static_cast<float>(sampleRate);
}

float MusicStream::GetLengthSeconds() const {
  return active != 0 && voice != nullptr ? Seconds(endSample, sampleRate) : 0.0f;
}

bool MusicStream::IsFinished() const {
  // The folded position is compared because the played one counts repeats and can pass endSample
  // while the song still loops.
  return active != 0 && voice != nullptr && loopPosition >= endSample;
}

bool MusicStream::IsInsideLoop() const {
  if (active == 0 || voice == nullptr) return false;
  if (EffectiveLoopCount() == 0) return true;
  return loopStart < previousLoopPosition && previousLoopPosition < loopEnd;
}

bool MusicStream::Pause() {
  // The voice itself is asked whether it runs, so false means that this call stopped nothing. Once
  // paused is set, UpdatePosition leaves the song time where it was.
  if (active == 0 || voice == nullptr || !VoiceRunning(voice)) return false;
  xa::XAudioSourceVoice_Stop(voice, 0);
  paused = 1;
  return true;
}

bool MusicStream::Resume() {
  if (active == 0 || voice == nullptr || VoiceRunning(voice)) return false;
  // A freshly loaded song, whose voice was never started, gets its first start here too.
  if (xa::XAudioSourceVoice_Start(voice, 0) < 0) ReportDiscError(md::Data().kMusicResumeMessage);
  paused = 0;
  return true;
}

void MusicStream::SetPitch(float pitchExponent) {
  if ((pitchExponent == pitch && !std::isnan(pitchExponent)) || voice == nullptr) return;
  xa::XAudioSourceVoice_SetPitch(voice, pitchExponent);
  pitch = pitchExponent;
}

void MusicStream::SetVolume(float newVolume) {
  if ((newVolume == volume && !std::isnan(newVolume)) || voice == nullptr) return;
  xa::XAudioVoice_SetVolume(voice, newVolume * md::Data().tuningBlock_musicVolumeFactor);
  // The value is kept without the factor; storing the product would apply the factor twice at the
  // next Restart.
  volume = newVolume;
}

void MusicStream::SetEffectEnabled(uint8_t on) {
  const int32_t type = selectedEffectType;
  const uint8_t current = effects.IsActive(type) != 0 ? 1 : 0;
  if ((on != 0 ? 1 : 0) == current) return;
  effects.SetActive(type, on);
  if (effects.IsRegistered(type) != 0 && voice != nullptr) {
    xa::XAudioVoice_SetEffectState(voice, effects.GetChainIndex(type), on != 0);
  }
}

int32_t MusicStream::SendEffectParam(int32_t type, int32_t parameter, float value) {
  const uint8_t id = effects.GetParamByte(type, parameter);
  const uint8_t chainIndex = effects.GetChainIndex(type);
  xa::XAudioEffectParamValue record{value, 0};
  xa::XAudioVoice_SetEffectParam(voice, chainIndex, id, 1, &record);
  // The value is read back because the effect may limit it, and the registry should hold what the
  // effect really uses.
  xa::XAudioVoice_GetEffectParam(voice, chainIndex, id, 1, &record);
  effects.SetParamValue(type, parameter, record.value);
  return 0;
}

int32_t MusicStream::StepEffectParam(int32_t type, int32_t parameter, float steps) {
  if (effects.IsActive(type) == 0 || voice == nullptr) return 0;
  return SendEffectParam(type, parameter, effects.StepParam(type, parameter, steps));
}

int32_t MusicStream::SetEffectParam(int32_t type, int32_t parameter, float value) {
  if (effects.IsActive(type) == 0 || voice == nullptr) return 0;
  return SendEffectParam(type, parameter, value);
}

void MusicStream::Stop() {
  if (voice != nullptr) {
    xa::XAudioSourceVoice_StopAndFlush(voice);
    xa::XAudioVoice_Release(voice);
    voice = nullptr;
  }
  // Freed only after the voice whose buffer points into it.
  sampleData.reset();
  xma2 = {};
  loopStart = loopEnd = sampleRate = endSample = 0;
  voiceInit = xa::XAudioSourceVoiceInit{};
  active = 0;
  paused = 0;
  loopCount = 0;
  trackName.clear();
  dataSize = 0;
  startSample = 0;
  looped = 0;
  pitch = 0.0f;
  position = previousPosition = loopPosition = previousLoopPosition = 0;
  volume = 1.0f;
  pcm = false;
  for (int32_t i = 0; i < effects.GetCount(); ++i) effects.SetEnabled(i, 1);
}

void StopMusic(MusicStream& stream) { stream.Stop(); }

}  // namespace game
