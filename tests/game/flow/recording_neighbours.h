// A FlowNeighbours that records every call by name (with the arguments that tell calls apart)
// instead of running the subsystems behind it, and installs itself while it lives. Tests read
// the calls in order, or the calls whose names start with a prefix.
#pragma once

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/scene_node.h"
#include "game/online/song_catalogue.h"
#include "runtime/kernel/system_api.h"

namespace game::testing {

// Stands in for the subsystems behind the game flow by turning calls into lines of text, so a test
// can check which calls were made, in what order and with which arguments. An override usually
// formats its name and telling arguments, passes them to Record, then runs a hook if the test set
// one, and returns a value the test chose in a public field or a fixed one. The list of texts is
// shared under one mutex, since calls may come from several threads. Construction installs the
// object and destruction installs null, so it must outlive the code that calls through it.
class RecordingNeighbours : public FlowNeighbours {
 public:
  RecordingNeighbours() { SetNeighbours(this); }
  // Null goes in here, not whatever was installed before, so with two overlapping instances the
  // first one destroyed leaves none installed.
  ~RecordingNeighbours() override { SetNeighbours(nullptr); }

  // Hands out a copy made under the lock, so a caller can walk through it while other threads go
  // on recording.
  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }
  // The calls whose text starts with one of the prefixes, in order.
  std::vector<std::string> CallsStartingWith(
      std::initializer_list<std::string_view> prefixes) const {
    // A call is picked once even when several prefixes match it, because the inner loop stops at
    // the first match. The prefixes "Music" and "MusicSet" together give one entry for
    // "MusicSetPitch 0.5".
    std::vector<std::string> picked;
    for (const std::string& call : calls()) {
      for (std::string_view prefix : prefixes) {
        // rfind with position 0 can match only at the start of the text, which makes it a prefix
        // test; an empty prefix matches every call.
        if (call.rfind(prefix, 0) == 0) {
          picked.push_back(call);
          break;
        }
      }
    }
    return picked;
  }
  // Compares whole texts, arguments included. "UIFrame" is counted by its name alone, but a call
  // recorded as "StepDynamicMesh 0.5" is not counted under "StepDynamicMesh"; for such calls use
  // CallsStartingWith.
  size_t Count(std::string_view name) const {
    const auto all = calls();
    return static_cast<size_t>(std::count(all.begin(), all.end(), std::string(name)));
  }
  // Empties only the list of texts. The payloads in ringPushes, the views in statsViews and the
  // values and hooks set by the test stay as they are.
  void Clear() {
    std::lock_guard guard(lock_);
    calls_.clear();
  }

  // What some calls do or give besides being recorded.
  std::function<void()> onUIFrame;
  // Like the other hooks it runs after the call is recorded and with the lock released, so it may
  // read calls() or cause further recorded calls without blocking itself.
  std::function<void()> onRenderFrame;
  std::function<void(NotificationEvents&)> onPollNotifications;
  std::function<void(UserRecord&)> onUpdateActiveUser;
  Song* song = nullptr;  // what FindSongByName gives for any name
  SongGroup* currentGroup = nullptr;
  // Returned by CreatePointSprites as it stands; a test sets it to steer the caller down another
  // path.
  int32_t pointSpritesCreateResult = 0;
  float levelValue = 0.0f;
  std::vector<std::vector<uint8_t>> ringPushes;  // the payloads, tag first
  // Song play.
  float musicClockStep = 0.0f;  // what UpdateMusicClock gives
  std::function<void(GameInstance&)> onUpdateMusicClock;
  int32_t reachedTime = 0;
  bool musicFinished = false;
  float musicLoopTime = 0.0f;
  float musicLoopLength = 0.0f;
  uint32_t countInSamples = 0;
  uint32_t countInSoundSamples = 0;
  std::array<Vector3, 2> trackPoints{};              // the eye and target tracks' value
  // A pair stays in the set after it has been asked for, so PadWasPressed answers true on every
  // call until the test removes it.
  std::set<std::pair<int, uint32_t>> pressedInputs;  // (pad index, input) with an edge
  std::array<int32_t, 2> meterCues{};                // what UpdateMeterCues gives per player
  uint16_t statId = 0;
  bool statsStartResult = false;
  // One StatsWriterAddView call, with its own copy of the values, so it stays valid after the
  // caller's array is gone.
  struct View {
    uint32_t id;
    std::vector<StatsValue> values;
  };
  // Holds the views added since the last StatsWriterReset, in the order they were added.
  std::vector<View> statsViews;

  // Unlike the thread below, the event is created through the kernel interface, so the caller gets
  // an object and not an empty reference.
  loom::kernel::object_ref<loom::kernel::XEvent> CreateFrameSyncEvent(int index) override {
    Record(fmt::format("CreateFrameSyncEvent {}", index));
    return loom::kernel::CreateEvent(false, false);
  }
  // No thread is started and the reference is empty; code under test that waits for work from the
  // fireworks threads would not get it from here.
  loom::kernel::object_ref<loom::kernel::XThread> StartFireworksThread(
      FireworksThread thread) override {
    Record(fmt::format("StartFireworksThread {}", static_cast<int>(thread)));
    return {};
  }

  void InitLoopVoiceRecord(LoopVoiceSet&) override { Record("InitLoopVoiceRecord"); }
  void InitPads(PadArray&) override { Record("InitPads"); }
  void UpdatePads(PadArray&) override { Record("UpdatePads"); }
  void ResetPlayTimeline(PlayTimeline&) override { Record("ResetPlayTimeline"); }
  // Floats are written in their shortest form that reads back to the same value: 0.0f gives
  // "ResetTimedCues 0" and 0.5f gives "ResetTimedCues 0.5". Expected texts in tests must be
  // spelled that way.
  void ResetTimedCues(PlayTimeline&, float time) override {
    Record(fmt::format("ResetTimedCues {}", time));
  }
  void LoadChart(PlayTimeline&, std::string_view path) override {
    Record(fmt::format("LoadChart {}", path));
  }
  void DeleteCallbacks(PlayTimeline&) override { Record("DeleteCallbacks"); }
  void ResetPlayerScoring(SessionSettings&) override { Record("ResetPlayerScoring"); }
  void UpdateRichPresence(GameInstance&) override { Record("UpdateRichPresence"); }

  void CreateAudioSystem() override { Record("CreateAudioSystem"); }
  // The result is null for every name, so callers run here without any sound data.
  SoundData* LoadSound(std::string_view name) override {
    Record(fmt::format("LoadSound {}", name));
    return nullptr;
  }
  void CreateSubmixVoices() override { Record("CreateSubmixVoices"); }
  void StartLoopVoices(LoopVoiceSet&) override { Record("StartLoopVoices"); }
  void UpdateLoopVoices(LoopVoiceSet&, float dt) override {
    Record(fmt::format("UpdateLoopVoices {}", dt));
  }
  void ResetLoopVoices(LoopVoiceSet&) override { Record("ResetLoopVoices"); }
  // fmt prints a uint8_t as a number, not as a character, so a flag of 1 is recorded as
  // "StopAllSounds 1".
  void StopAllSounds(uint8_t onlyFollowing) override {
    Record(fmt::format("StopAllSounds {}", onlyFollowing));
  }
  void UpdateSounds() override { Record("UpdateSounds"); }
  void UpdateSlotCycler(SlotCycler&) override { Record("UpdateSlotCycler"); }
  void StopMusic(MusicStream&) override { Record("StopMusic"); }
  void MusicLoadAndPlay(MusicStream&) override { Record("MusicLoadAndPlay"); }
  void MusicRestart(MusicStream&, float start) override {
    Record(fmt::format("MusicRestart {}", start));
  }
  void MusicPause(MusicStream&) override { Record("MusicPause"); }
  void MusicSetVolume(MusicStream&, float volume) override {
    Record(fmt::format("MusicSetVolume {}", volume));
  }
  // The flag is turned into 1 or 0 because fmt would otherwise write a bool as "true" or "false",
  // unlike the flags of the other calls.
  void MusicSetEffectEnabled(MusicStream&, bool on) override {
    Record(fmt::format("MusicSetEffectEnabled {}", on ? 1 : 0));
  }
  void MusicSetPitch(MusicStream&, float pitch) override {
    Record(fmt::format("MusicSetPitch {}", pitch));
  }
  void MusicSetTrack(MusicStream&, std::string_view name) override {
    Record(fmt::format("MusicSetTrack {}", name));
  }
  void MusicSetEffectParam(MusicStream&, int32_t type, int32_t parameter, float value) override {
    Record(fmt::format("MusicSetEffectParam {} {} {}", type, parameter, value));
  }

  void InitDisplay() override { Record("InitDisplay"); }
  void InitRenderer() override { Record("InitRenderer"); }
  void RenderFrame() override {
    Record("RenderFrame");
    if (onRenderFrame) onRenderFrame();
  }
  void RenderShadowMap() override { Record("RenderShadowMap"); }
  void RenderLightsMap() override { Record("RenderLightsMap"); }
  void UpdateScene() override { Record("UpdateScene"); }
  // Returns 0 without writing the output pointer, as the two shader loaders below do. The caller's
  // pointer keeps the value it had before the call.
  int32_t GetCachedVertexDeclaration(loom::gpu::D3DDevice*, const loom::gpu::D3DVertexElement*,
                                     loom::gpu::D3DVertexDeclaration**) override {
    Record("GetCachedVertexDeclaration");
    return 0;
  }
  int32_t LoadVertexShaderFile(std::string_view path, loom::gpu::D3DVertexShader**) override {
    Record(fmt::format("LoadVertexShaderFile {}", path));
    return 0;
  }
  int32_t LoadPixelShaderFile(std::string_view path, loom::gpu::D3DPixelShader**) override {
    Record(fmt::format("LoadPixelShaderFile {}", path));
    return 0;
  }
  void InitRenderEffects(const char* fileName, uint32_t argument) override {
    // A null name is replaced by the word "null" because fmt throws when it is asked to format a
    // null character pointer.
    Record(
        fmt::format("InitRenderEffects {} {}", fileName == nullptr ? "null" : fileName, argument));
  }
  void CreateDynamicMesh(TripleBufferedMesh&, uint32_t capacity) override {
    Record(fmt::format("CreateDynamicMesh {}", capacity));
  }
  void ResetDynamicMesh(TripleBufferedMesh&, float time) override {
    Record(fmt::format("ResetDynamicMesh {}", time));
  }
  void LoadParticleDrawer(ParticleDrawer&) override { Record("LoadParticleDrawer"); }
  void ResetFadeList(FadeList&, float time) override {
    Record(fmt::format("ResetFadeList {}", time));
  }

  void InitParticleSystem(ParticleSystem&) override { Record("InitParticleSystem"); }
  void InitPointSprites(PointSpriteBatch&, int32_t capacity) override {
    Record(fmt::format("InitPointSprites {}", capacity));
  }
  int32_t CreatePointSprites(PointSpriteBatch&) override {
    Record("CreatePointSprites");
    return pointSpritesCreateResult;
  }
  // Keeps the pushed bytes as well as the text, since the text gives only tag and size. A push of
  // 4 bytes with tag 3 is recorded as "RingBufferPush 3 4" and stored as 5 bytes, the first being
  // 3. Only the low byte of the tag is stored: 258 would be kept as 2, while the text still says
  // 258.
  uint32_t RingBufferPush(RingBuffer&, uint32_t tag, const void* data, uint32_t size) override {
    Record(fmt::format("RingBufferPush {} {}", tag, size));
    std::vector<uint8_t> payload(size + 1);
    payload[0] = static_cast<uint8_t>(tag);
    std::copy_n(static_cast<const uint8_t*>(data), size, payload.begin() + 1);
    // Taken only after Record has returned, because the mutex is not recursive. Text and payload
    // are therefore added in two separate steps, and pushes from two threads may land in a
    // different order in the two lists.
    std::lock_guard guard(lock_);
    ringPushes.push_back(std::move(payload));
    return 1;
  }
  void StepTimedSystem(TimedSystem&, float now) override {
    Record(fmt::format("StepTimedSystem {}", now));
  }
  float SelectLevelValue() override {
    Record("SelectLevelValue");
    return levelValue;
  }
  void VisualiserStart(GameInstance&) override { Record("VisualiserStart"); }
  void VisualiserUpdate(GameInstance&) override { Record("VisualiserUpdate"); }

  void InitUI(loom::gpu::D3DDevice*) override { Record("InitUI"); }
  void UIFrame() override {
    Record("UIFrame");
    if (onUIFrame) onUIFrame();
  }
  void FlushUIDrawList() override { Record("FlushUIDrawList"); }
  void PostScreenMessage(std::string_view name, float pad, float data) override {
    Record(fmt::format("PostScreenMessage {} {} {}", name, pad, data));
  }
  void CallScriptGlobal(uint32_t index) override {
    Record(fmt::format("CallScriptGlobal {}", index));
  }

  void InitNotifications() override { Record("InitNotifications"); }
  // The hook receives the caller's own events and can fill them in; without a hook they are left
  // untouched.
  void PollNotifications(NotificationEvents& events) override {
    Record("PollNotifications");
    if (onPollNotifications) onPollNotifications(events);
  }
  void UpdateActiveUser(UserRecord& record) override {
    Record("UpdateActiveUser");
    if (onUpdateActiveUser) onUpdateActiveUser(record);
  }
  void LoadSongCatalogue(SongCatalogue&) override { Record("LoadSongCatalogue"); }
  // The name affects only the recorded text. Song is null until a test sets it, so by default
  // every lookup finds nothing.
  Song* FindSongByName(SongCatalogue&, std::string_view name) override {
    Record(fmt::format("FindSongByName {}", name));
    return song;
  }
  void MountContent(SongGroup&) override { Record("MountContent"); }
  // Joins the two parts with one backslash and checks neither: "songs" and "a" give "songs\a",
  // while an empty directory gives "\a".
  void MakeContentPath(std::string& out, std::string_view directory,
                       std::string_view fileName) override {
    Record(fmt::format("MakeContentPath {} {}", directory, fileName));
    out = std::string(directory) + "\\" + std::string(fileName);
  }
  // Fills the first path only, so a content path of "songs\a" gives "songs\a.chart". The other
  // entries keep what the caller had in them.
  void BuildFilePaths(const Song&, std::string contentPath, SongPaths& paths, int32_t levelIndex,
                      int32_t playerCount) override {
    Record(fmt::format("BuildFilePaths {} {} {}", contentPath, levelIndex, playerCount));
    paths.paths[0] = contentPath + ".chart";
  }
  void InitStatsSession(StatsSession&, uint32_t a, uint32_t b, uint32_t c) override {
    Record(fmt::format("InitStatsSession {} {} {}", a, b, c));
  }
  void InitStatsWriter(StatsWriter&, uint32_t a, uint32_t b) override {
    Record(fmt::format("InitStatsWriter {} {}", a, b));
  }
  void InitStatsReader(StatsReader&) override { Record("InitStatsReader"); }
  void InitLeaderboardReader(LeaderboardReader&) override { Record("InitLeaderboardReader"); }
  void InitFriendsList(FriendsList&) override { Record("InitFriendsList"); }
  void PollSongStats(SongStatsReader&) override { Record("PollSongStats"); }
  void UpdateStatsSession(StatsSession&) override { Record("UpdateStatsSession"); }
  // Each poll stores 1 through the pointer, so it must not be null, and the caller finds the flag
  // set after the first poll.
  void PollStatsWriter(StatsWriter&, uint8_t* failed) override {
    Record("PollStatsWriter");
    *failed = 1;
  }

  // The hook runs before the step is read, so it can choose musicClockStep for this very call as
  // well as change the game.
  float UpdateMusicClock(GameInstance& game) override {
    Record("UpdateMusicClock");
    if (onUpdateMusicClock) onUpdateMusicClock(game);
    return musicClockStep;
  }
  void UpdateMusicPitchAndEffects(GameInstance&, float dt) override {
    Record(fmt::format("UpdateMusicPitchAndEffects {}", dt));
  }
  int32_t HasMusicReachedTime(GameInstance&) override {
    Record("HasMusicReachedTime");
    return reachedTime;
  }
  void MusicResume(MusicStream&) override { Record("MusicResume"); }
  bool MusicIsFinished(const MusicStream&) override {
    Record("MusicIsFinished");
    return musicFinished;
  }
  // This query and the three after it answer from fields without recording anything, so they must
  // not appear in an expected call list.
  float MusicLoopTime(const MusicStream&) override { return musicLoopTime; }
  float MusicLoopLengthSeconds(const MusicStream&) override { return musicLoopLength; }
  uint32_t CountInSamplesPlayed(SoundInstance&) override { return countInSamples; }
  uint32_t CountInSoundSamples(const SoundInstance&) override { return countInSoundSamples; }
  // The track number indexes trackPoints directly, 0 for the eye and 1 for the target, with no
  // range check. The point does not depend on the time, which appears only in the text.
  void EvaluateCameraTrack(Vector3* out, GameInstance&, int32_t track, uint8_t loopFlag,
                           float time) override {
    Record(fmt::format("EvaluateCameraTrack {} {} {}", track, loopFlag, time));
    *out = trackPoints[static_cast<size_t>(track)];
  }
  bool PadWasPressed(const PadState& pad, uint32_t input) override {
    // The pad's number is its distance from the start of the game's pad array, so the reference
    // must be to an element of Game().pads and not to a copy. For pads[2] the index is 2, and the
    // lookup is for the pair (2, input).
    const auto index = static_cast<int>(&pad - Game().pads.data());
    Record(fmt::format("PadWasPressed {} {}", index, input));
    return pressedInputs.count({index, input}) != 0;
  }
  // Gives the ratio negated, so a pitch that came through this call differs from the ratio itself:
  // 0.5 gives -0.5.
  float ComputeMusicPitch(float ratio) override {
    Record(fmt::format("ComputeMusicPitch {}", ratio));
    return -ratio;
  }
  // The masks are written out at the moment of the call, so the text shows what the caller had put
  // into the timeline before stepping it; later changes do not alter it.
  void StepPlayTimeline(PlayTimeline& timeline, float loopTime) override {
    Record(fmt::format("StepPlayTimeline {} lanes {} {} presses {} {}", loopTime,
                       timeline.laneMasks[0], timeline.laneMasks[1], timeline.pressMasks[0],
                       timeline.pressMasks[1]));
  }
  void RearmEvents(PlayTimeline&, float time) override {
    Record(fmt::format("RearmEvents {}", time));
  }
  // The lowest bit of the player number picks the entry, which keeps the index at 0 or 1 whatever
  // the number is.
  int32_t UpdateMeterCues(PlayerState& player, float dt) override {
    Record(fmt::format("UpdateMeterCues {} {}", player.player, dt));
    return meterCues[static_cast<size_t>(player.player & 1)];
  }
  // Also clears the frozen flag, so code that reads it after this call sees the freeze as over.
  void EndFreeze(PlayerState& player) override {
    Record(fmt::format("EndFreeze {}", player.player));
    player.meterFrozen = 0;
  }
  void UpdatePointSpriteObjects(PointSpriteBatch&, float now) override {
    Record(fmt::format("UpdatePointSpriteObjects {}", now));
  }
  void StepDynamicMesh(TripleBufferedMesh&, float now) override {
    Record(fmt::format("StepDynamicMesh {}", now));
  }
  void FillDynamicMesh(TripleBufferedMesh&) override { Record("FillDynamicMesh"); }
  void AdvanceParticleDrawer(ParticleDrawer&, float now) override {
    Record(fmt::format("AdvanceParticleDrawer {}", now));
  }
  void UpdateFadeList(FadeList&, float now) override {
    Record(fmt::format("UpdateFadeList {}", now));
  }
  // Of the whole frame only the two lane masks reach the text; a test cannot check its other
  // contents through the recording.
  void UpdateSceneList(SceneList&, const SceneFrame& frame) override {
    Record(fmt::format("UpdateSceneList lanes {} {}", frame.laneMasks[0], frame.laneMasks[1]));
  }
  void AdvanceShaderTime(float dt) override { Record(fmt::format("AdvanceShaderTime {}", dt)); }
  uint16_t GetStatByDifficulty(std::string_view name, int32_t level, int32_t variant,
                               int32_t players, uint8_t fromRecord) override {
    Record(fmt::format("GetStatByDifficulty {} {} {} {} {}", name, level, variant, players,
                       fromRecord));
    return statId;
  }
  // Drops the stored views too, so statsViews afterwards shows only what was added for the new
  // write.
  bool StatsWriterReset(StatsWriter&) override {
    Record("StatsWriterReset");
    statsViews.clear();
    return true;
  }
  // Copies count values starting at the pointer, which must cover that many; a count of 0 stores a
  // view with an empty list.
  bool StatsWriterAddView(StatsWriter&, uint32_t viewId, const StatsValue* values,
                          uint32_t count) override {
    Record(fmt::format("StatsWriterAddView {} {}", viewId, count));
    statsViews.push_back(View{viewId, std::vector<StatsValue>(values, values + count)});
    return true;
  }
  // The id is read through the pointer, which must not be null, and written in lower-case
  // hexadecimal without a prefix: 255 becomes "ff". The result is false unless the test sets
  // statsStartResult.
  bool StatsWriterStart(StatsWriter&, const uint64_t* xuid, StatsSession&) override {
    Record(fmt::format("StatsWriterStart {:x}", *xuid));
    return statsStartResult;
  }

  void GameUpdate(GameInstance&) override { Record("GameUpdate"); }
  SongGroup* GetCurrentSongGroup(GameInstance&) override {
    Record("GetCurrentSongGroup");
    return currentGroup;
  }

 protected:
  // Takes the lock itself, so no override may call it while holding lock_; the thread would block
  // on its own mutex.
  void Record(std::string call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }

 private:
  // Mutable because calls() is const and still has to lock. It guards the list of texts and the
  // adding of ring payloads; the other public fields are used without it.
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

}  // namespace game::testing
