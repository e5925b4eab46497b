// tests/game/gameplay/recording_services.h: gameplay's neighbours as a recorder with set
// answers, and the fixture that installs it over freshly loaded module data and a clean session.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/sound_instance.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/timing_offset_hooks.h"
#include "game/module_data.h"
#include "game/online/player_record.h"

namespace game::testing {

// Each recorded call becomes one line of text in calls, and tests match on the start of those
// lines, so changing a format string here changes what the tests must expect. Sounds, volumes and
// launches are also kept as typed lists for checks on exact values.
class RecordingServices : public GameplayServices {
 public:
  bool IsCurrentSongBitSet() override { return songBit; }
  ParameterTable* PickRandomCatalogueEntry(int32_t player, uint8_t bonus) override {
    Record(fmt::format("Pick {} {}", player, bonus));
    return catalogueEntry;
  }
  void ReportDiscError(std::string_view message) override {
    Record(fmt::format("DiscError {}", message));
  }
  void PostMessage(std::string_view name, float pad, float data) override {
    Record(fmt::format("Message {} {} {}", name, pad, data));
  }
  void PlaySound(int32_t index, bool, uint8_t, int32_t route, float volume) override {
    // Only one-shot sounds enter this list. PlaySoundEx logs text alone, and since its line starts
    // with SoundEx, a search for the prefix Sound finds both kinds.
    sounds.push_back(index);
    volumes.push_back(volume);
    Record(fmt::format("Sound {} route {}", index, route));
  }
  SoundInstance* PlaySoundEx(int32_t index, bool, uint8_t, int32_t, float volume) override {
    Record(fmt::format("SoundEx {} {}", index, volume));
    // The recorder owns the instances and holds them by pointer, so the address handed out stays
    // valid as more are added.
    instances.push_back(std::make_unique<SoundInstance>());
    instances.back()->voice = VoiceMarker();
    return instances.back().get();
  }
  void PlayLoop(SoundInstance& instance) override {
    Record("PlayLoop");
    // An instance whose voice was released gets one again; one that still has its voice keeps it.
    if (instance.voice == nullptr) instance.voice = VoiceMarker();
  }
  void ReleaseVoice(SoundInstance& instance) override {
    Record("ReleaseVoice");
    instance.voice = nullptr;
  }
  void SetInstanceVolume(SoundInstance& instance, float volume) override {
    // Not recorded as a call; tests read the volume from the instance.
    instance.volume = volume;
  }
  void PlayNextOfFourSounds(LoopVoiceSet&, float volume) override {
    Record(fmt::format("NextOfFour {}", volume));
  }
  int32_t HasMusicReachedTime() override { return section; }
  // Plain subtraction with no wrapping at the loop's end: with loopStart 10, a time of 12 gives 2.
  float MusicTimeFromLoopStart(float time) override { return time - loopStart; }
  Vector3 EvaluateMusicTimedTrack(int track, uint8_t mode, float time) override {
    return EvaluateKeyframeTrack(Game().tracks[static_cast<size_t>(track)], mode,
                                 MusicTimeFromLoopStart(time));
  }
  float MusicLoopStartSeconds() override { return loopStart; }
  float MusicLoopLengthSeconds() override { return loopLength; }
  float MusicLoopEndSeconds() override { return loopStart + loopLength; }
  float MusicLengthSeconds() override { return length; }
  bool MusicIsInsideLoop() override { return insideLoop; }
  bool LoadVector3ListPair(KeyframeTrack&, std::string_view path, float duration,
                           bool sideLists) override {
    Record(fmt::format("LoadTrack {} {} {}", path, duration, sideLists));
    return true;
  }
  // A track is the straight line from its first key to its last over its duration.
  Vector3 EvaluateKeyframeTrack(const KeyframeTrack& track, uint8_t, float time) override {
    if (track.keys.empty()) return Vector3{};
    const Vector3& a = track.keys.front();
    const Vector3& b = track.keys.back();
    // A track without duration stays at its first key. The fraction isn't clamped, so time 3 on a
    // track of duration 2 gives 1.5 and runs past the last key along the same line.
    const float f = track.duration > 0.0f ? time / track.duration : 0.0f;
    return Vector3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
  }
  void LaunchShell(const Vector3& launch, const Vector3& burst, int32_t laneCode, uint32_t laneMask,
                   ChartEvent& event, uint8_t special, float flightTime, float life) override {
    // The stored event pointer is not owned and is good only while the timeline keeps that event.
    launches.push_back(
        Launch{launch, burst, laneCode, laneMask, &event, special, flightTime, life});
    // The event gets the counter's value from before the increment, so the first shell after SetUp
    // has serial 0.
    event.launchSerial = ShellCounter()++;
    Record(fmt::format("Launch lane {} flight {} life {}", laneCode, flightTime, life));
  }
  void SpawnEffect(ShellRecord&, int32_t kind, int32_t, int32_t, ParameterTable* entry,
                   int32_t player, float, float accuracy) override {
    Record(fmt::format("Spawn {} player {} entry {} accuracy {}", kind, player, entry != nullptr,
                       accuracy));
  }
  void TickEffectCountdowns() override { Record("Tick"); }

  void Record(std::string call) { calls.push_back(std::move(call)); }
  size_t Count(std::string_view prefix) const {
    size_t n = 0;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  std::vector<std::string> Starting(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }
  // The instances are left alone, because players may still point to them through voiceA and
  // voiceB. The set answers, such as section and loopStart, stay too.
  void Clear() {
    calls.clear();
    sounds.clear();
    volumes.clear();
    launches.clear();
  }
  // The address of a static int stands in for a voice, so it may be compared with null but never
  // used as one. All instances share it, so it can't tell them apart.
  static loom::audio::XAudioVoice* VoiceMarker() {
    static int marker = 0;
    return reinterpret_cast<loom::audio::XAudioVoice*>(&marker);
  }

  struct Launch {
    Vector3 launch;
    Vector3 burst;
    int32_t laneCode;
    uint32_t laneMask;
    ChartEvent* event;
    uint8_t special;
    float flightTime;
    float life;
  };

  bool songBit = false;
  ParameterTable* catalogueEntry = nullptr;
  int32_t section = 0;
  float loopStart = 0.0f;
  float loopLength = 0.0f;
  float length = 1000.0f;
  bool insideLoop = false;
  std::vector<std::string> calls;
  std::vector<int32_t> sounds;
  std::vector<float> volumes;
  std::vector<Launch> launches;
  // The instances PlaySoundEx made; voices are markers, never real.
  std::vector<std::unique_ptr<SoundInstance>> instances;
};

// Module data, a one-player session at level 0, the recorder installed, no timing offset and an
// empty timeline clock.
class GameplayTest : public ::testing::Test {
 protected:
  // Derived tests may call this again in mid-test to start over; it rebuilds the session and the
  // globals but leaves the recorder's lists as they are.
  void SetUp() override {
    md::LoadSynthetic();
    SetGameplayServices(&services_);
    // Empty hooks replace any that an earlier test installed, so times pass uncorrected unless a
    // test sets its own.
    SetTimingOffsetHooks({});
    SessionSettings& s = Session();
    s = SessionSettings{};
    s.playerCount = 1;
    s.onePlayerVariant = 0;
    s.twoPlayerVariant = -1;
    s.playState = 1;
    s.shellSpeeds = {10.0f, 20.0f, 30.0f};
    s.angleDivisor = 7;
    for (int k = 0; k < 2; ++k) {
      s.players[k].player = k;
      // The two meters start equal, so a first update sees no movement and plays no crossing cue.
      s.players[k].meter = s.players[k].meterShown = 60.0f;
    }
    PlayClock() = TimelineClock{};
    ShellCounter() = 0;
    ChartEventSerial() = 0;
    CurrentChartTuning() = ChartTuning{};
    CurrentChartTuning().windowSize = 0.2f;
    CurrentChartTuning().tempo = 60.0f;
    ProfileJobState().activePlayer = 0;
    // This is the 0.5 that turns up as a factor in the expected loop and cue volumes.
    GetPlayerSaveRecord(0).save.soundVolume = 0.5f;
  }
  void TearDown() override {
    // The session outlives the fixture, while the instances these pointers lead to die with
    // services_, so they are dropped first.
    for (PlayerState& player : Session().players) player.voiceA = player.voiceB = nullptr;
    SetGameplayServices(nullptr);
  }

  RecordingServices services_;
};

}  // namespace game::testing
