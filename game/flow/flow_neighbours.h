// game/flow/flow_neighbours.h: every service of the other subsystems that the game flow's
// start-up, frame tick, mode switch and song start call, in one interface. The default forwards
// each call to the owning subsystem; tests install a recorder to see what the flow asks for and
// in which order, without running the subsystems behind it. The platform's calls (threads'
// waits, the device, the system services) are made directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/fireworks/effect_ring.h"
#include "game/gameplay/rhythm.h"
#include "game/online/online_services.h"
#include "game/render/renderer.h"
#include "runtime/kernel/xevent.h"
#include "runtime/kernel/xthread.h"

namespace game {

class FadeList;
class GameInstance;
class MusicStream;
class ParticleDrawer;
class ParticleSystem;
class PointSpriteBatch;
class TimedSystem;
class SceneList;
class TripleBufferedMesh;
struct LoopVoiceSet;
struct PlayerState;
struct SceneFrame;
struct SoundInstance;
struct StatsValue;
struct Vector3;
struct SessionSettings;
struct SlotCycler;
struct Song;
struct SongCatalogue;
struct SongGroup;
struct SongPaths;
struct SoundData;

// The five fireworks threads, in the order the start-up job starts them.
enum class FireworksThread : uint8_t { kCoordinator, kJobHw1, kJobHw2, kJobHw3, kJobHw5 };

class FlowNeighbours {
 public:
  virtual ~FlowNeighbours() = default;

  // Threads and events of the start-up job.
  virtual loom::kernel::object_ref<loom::kernel::XEvent> CreateFrameSyncEvent(int index);
  virtual loom::kernel::object_ref<loom::kernel::XThread> StartFireworksThread(
      FireworksThread thread);

  // Rhythm gameplay.
  virtual void InitLoopVoiceRecord(LoopVoiceSet& record);
  virtual void InitPads(PadArray& pads);
  virtual void UpdatePads(PadArray& pads);
  virtual void ResetPlayTimeline(PlayTimeline& timeline);
  virtual void ResetTimedCues(PlayTimeline& timeline, float time);
  virtual void LoadChart(PlayTimeline& timeline, std::string_view chartPath);
  virtual void DeleteCallbacks(PlayTimeline& timeline);
  virtual void ResetPlayerScoring(SessionSettings& settings);
  virtual void UpdateRichPresence(GameInstance& game);

  // Game audio.
  virtual void CreateAudioSystem();
  virtual SoundData* LoadSound(std::string_view name);
  virtual void CreateSubmixVoices();
  virtual void StartLoopVoices(LoopVoiceSet& record);
  virtual void UpdateLoopVoices(LoopVoiceSet& record, float dt);
  virtual void ResetLoopVoices(LoopVoiceSet& record);
  virtual void StopAllSounds(uint8_t onlyFollowing);
  virtual void UpdateSounds();
  virtual void UpdateSlotCycler(SlotCycler& cycler);
  virtual void StopMusic(MusicStream& stream);
  virtual void MusicLoadAndPlay(MusicStream& stream);
  virtual void MusicRestart(MusicStream& stream, float start);
  virtual void MusicPause(MusicStream& stream);
  virtual void MusicSetVolume(MusicStream& stream, float volume);
  virtual void MusicSetEffectEnabled(MusicStream& stream, bool on);
  virtual void MusicSetPitch(MusicStream& stream, float pitch);
  virtual void MusicSetTrack(MusicStream& stream, std::string_view name);
  virtual void MusicSetEffectParam(MusicStream& stream, int32_t type, int32_t parameter,
                                   float value);

  // Renderer.
  virtual void InitDisplay();
  virtual void InitRenderer();
  virtual void RenderFrame();
  virtual void RenderShadowMap();
  virtual void RenderLightsMap();
  virtual void UpdateScene();
  virtual int32_t GetCachedVertexDeclaration(loom::gpu::D3DDevice* device,
                                             const loom::gpu::D3DVertexElement* elements,
                                             loom::gpu::D3DVertexDeclaration** declaration);
  virtual int32_t LoadVertexShaderFile(std::string_view path, loom::gpu::D3DVertexShader** shader);
  virtual int32_t LoadPixelShaderFile(std::string_view path, loom::gpu::D3DPixelShader** shader);
  virtual void InitRenderEffects(const char* fileName, uint32_t creationArgument);
  virtual void CreateDynamicMesh(TripleBufferedMesh& mesh, uint32_t capacity);
  virtual void ResetDynamicMesh(TripleBufferedMesh& mesh, float time);
  virtual void LoadParticleDrawer(ParticleDrawer& drawer);
  virtual void ResetFadeList(FadeList& list, float time);

  // Fireworks.
  virtual void InitParticleSystem(ParticleSystem& system);
  virtual void InitPointSprites(PointSpriteBatch& batch, int32_t capacity);
  virtual int32_t CreatePointSprites(PointSpriteBatch& batch);
  virtual uint32_t RingBufferPush(RingBuffer& ring, uint32_t tag, const void* data, uint32_t size);
  virtual void StepTimedSystem(TimedSystem& system, float now);
  virtual float SelectLevelValue();
  virtual void VisualiserStart(GameInstance& game);
  virtual void VisualiserUpdate(GameInstance& game);

  // Script layer.
  virtual void InitUI(loom::gpu::D3DDevice* device);
  virtual void UIFrame();
  virtual void FlushUIDrawList();
  virtual void PostScreenMessage(std::string_view name, float pad, float data);
  virtual void CallScriptGlobal(uint32_t index);

  // Profiles, content and online services.
  virtual void InitNotifications();
  virtual void PollNotifications(NotificationEvents& events);
  virtual void UpdateActiveUser(UserRecord& record);
  virtual void LoadSongCatalogue(SongCatalogue& catalogue);
  virtual Song* FindSongByName(SongCatalogue& catalogue, std::string_view name);
  virtual void MountContent(SongGroup& group);
  virtual void MakeContentPath(std::string& out, std::string_view directory,
                               std::string_view fileName);
  virtual void BuildFilePaths(const Song& song, std::string contentPath, SongPaths& paths,
                              int32_t levelIndex, int32_t playerCount);
  virtual void InitStatsSession(StatsSession& session, uint32_t a, uint32_t b, uint32_t c);
  virtual void InitStatsWriter(StatsWriter& writer, uint32_t a, uint32_t b);
  virtual void InitStatsReader(StatsReader& reader);
  virtual void InitLeaderboardReader(LeaderboardReader& reader);
  virtual void InitFriendsList(FriendsList& list);
  virtual void PollSongStats(SongStatsReader& reader);
  virtual void UpdateStatsSession(StatsSession& session);
  virtual void PollStatsWriter(StatsWriter& writer, uint8_t* failed);

  // Song play: the per-frame steps of the other subsystems that the song-play update, the play
  // camera and the results call.
  virtual float UpdateMusicClock(GameInstance& game);
  virtual void UpdateMusicPitchAndEffects(GameInstance& game, float dt);
  virtual int32_t HasMusicReachedTime(GameInstance& game);
  virtual void MusicResume(MusicStream& stream);
  virtual bool MusicIsFinished(const MusicStream& stream);
  virtual float MusicLoopTime(const MusicStream& stream);
  virtual float MusicLoopLengthSeconds(const MusicStream& stream);
  // Samples the count-in instance's voice has played; the instance has a voice.
  virtual uint32_t CountInSamplesPlayed(SoundInstance& instance);
  // Samples in the count-in instance's whole sound (a PCM sound's frames; 0 for any other).
  virtual uint32_t CountInSoundSamples(const SoundInstance& instance);
  // The eye (track 0) or target (track 1) keyframe track at a music time.
  virtual void EvaluateCameraTrack(Vector3* out, GameInstance& game, int32_t track,
                                   uint8_t loopFlag, float time);
  virtual bool PadWasPressed(const PadState& pad, uint32_t input);
  virtual float ComputeMusicPitch(float ratio);
  virtual void StepPlayTimeline(PlayTimeline& timeline, float loopTime);
  virtual void RearmEvents(PlayTimeline& timeline, float time);
  virtual int32_t UpdateMeterCues(PlayerState& player, float dt);
  virtual void EndFreeze(PlayerState& player);
  virtual void UpdatePointSpriteObjects(PointSpriteBatch& batch, float now);
  virtual void StepDynamicMesh(TripleBufferedMesh& mesh, float now);
  virtual void FillDynamicMesh(TripleBufferedMesh& mesh);
  virtual void AdvanceParticleDrawer(ParticleDrawer& drawer, float now);
  virtual void UpdateFadeList(FadeList& list, float now);
  virtual void UpdateSceneList(SceneList& list, const SceneFrame& frame);
  virtual void AdvanceShaderTime(float dt);
  virtual uint16_t GetStatByDifficulty(std::string_view songName, int32_t level, int32_t variant,
                                       int32_t players, uint8_t fromRecord);
  virtual bool StatsWriterReset(StatsWriter& writer);
  virtual bool StatsWriterAddView(StatsWriter& writer, uint32_t viewId, const StatsValue* values,
                                  uint32_t count);
  virtual bool StatsWriterStart(StatsWriter& writer, const uint64_t* xuid, StatsSession& session);

  // The game flow's own later steps: song play per frame and the current song's group.
  virtual void GameUpdate(GameInstance& game);
  virtual SongGroup* GetCurrentSongGroup(GameInstance& game);
};

// The neighbours the flow calls: the installed ones, or the forwarding default.
FlowNeighbours& Neighbours();
// Installs `neighbours` (not owned); null restores the default.
void SetNeighbours(FlowNeighbours* neighbours);

}  // namespace game
