/*
 * Routes the game flow's calls to the subsystems that do the work, through virtual methods on
 * whichever object g_neighbours points to. Most bodies are one call: to a free function of the
 * game namespace, to a method of the object passed in, or to a subsystem's shared object. A few do
 * more: they choose a thread entry, pick a camera track or work out sample counts. The forwarding
 * object has no data of its own, so what a call changes lives in its arguments or in the subsystem
 * behind it. Results go back to the caller without being checked or logged here.
 */
#include "game/flow/flow_neighbours.h"

#include "game/audio/game_audio.h"
#include "game/audio/music_stream.h"
#include "game/audio/sound_data.h"
#include "game/audio/sound_instance.h"
#include "game/fireworks/effect_objects.h"
#include "game/fireworks/firework_tiers.h"
#include "game/fireworks/particle_system.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/visualiser.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/foundation/scene_list.h"
#include "game/online/song_catalogue.h"
#include "game/online/song_content.h"
#include "game/online/song_definitions.h"
#include "game/render/frame.h"
#include "game/render/render_objects.h"
#include "game/render/renderer.h"
#include "game/script/ui_system.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

// The fallback has static storage, so g_neighbours can point at it from start-up and again after a
// replacement is taken out.
FlowNeighbours g_forwardingNeighbours;
// Never null: it starts at the fallback, and SetNeighbours turns null into the fallback, so
// Neighbours() can dereference it without a test. The pointer is neither atomic nor locked, so a
// swap must not run while another thread may be reading it.
FlowNeighbours* g_neighbours = &g_forwardingNeighbours;

}  // namespace

FlowNeighbours& Neighbours() { return *g_neighbours; }

// The installed object must stay alive until it is replaced or null is passed. A reference fetched
// earlier from Neighbours(), such as the one the frame tick keeps for its whole run, still names
// the old object; the swap shows at the next fetch.
void SetNeighbours(FlowNeighbours* neighbours) {
  g_neighbours = neighbours != nullptr ? neighbours : &g_forwardingNeighbours;
}

// The index has no effect here because the events are all made alike; an override can use it to
// tell them apart. Each event starts unsignalled, so the first wait on it blocks until some thread
// sets it.
loom::kernel::object_ref<loom::kernel::XEvent> FlowNeighbours::CreateFrameSyncEvent(int) {
  return loom::kernel::CreateEvent(false, false);
}

loom::kernel::object_ref<loom::kernel::XThread> FlowNeighbours::StartFireworksThread(
    FireworksThread thread) {
  using Entry = uint32_t (*)();
  // The enumerators run from 0 to 4. A value cast from outside that range, say 5, matches no case
  // and still gets the coordinator's entry instead of an uninitialised pointer.
  Entry entry = &FireworksCoordinatorThread;
  switch (thread) {
    case FireworksThread::kCoordinator:
      entry = &FireworksCoordinatorThread;
      break;
    case FireworksThread::kJobHw1:
      entry = &ParticleJobThreadHw1;
      break;
    case FireworksThread::kJobHw2:
      entry = &ParticleJobThreadHw2;
      break;
    case FireworksThread::kJobHw3:
      entry = &ParticleJobThreadHw3;
      break;
    // The number in the name is the hardware thread, not the enum value: kJobHw5 has the value 4,
    // since there is no job for hardware thread 4. The entry therefore cannot be worked out from
    // the value by adding or subtracting a constant.
    case FireworksThread::kJobHw5:
      entry = &ParticleJobThreadHw5;
      break;
  }
  // The entry functions take no parameter, so a thread finds its work through shared state and not
  // through an argument given here.
  return loom::kernel::CreateThread(0, entry, 0);
}

void FlowNeighbours::InitLoopVoiceRecord(LoopVoiceSet& record) {
  // The game:: qualifier is required. Inside the class the bare name finds this method first, and
  // the call would recurse without end. The same holds for the other forwards whose target shares
  // the method's name.
  game::InitLoopVoiceRecord(record);
}
void FlowNeighbours::InitPads(PadArray& pads) { game::InitPads(pads); }
void FlowNeighbours::UpdatePads(PadArray& pads) { game::UpdatePads(pads); }
void FlowNeighbours::ResetPlayTimeline(PlayTimeline& timeline) {
  game::ResetPlayTimeline(timeline);
}
// Calls the timeline's Restart with a start time, while ResetPlayTimeline above takes no time and
// goes to a separate free function; one cannot stand in for the other.
void FlowNeighbours::ResetTimedCues(PlayTimeline& timeline, float time) { timeline.Restart(time); }
void FlowNeighbours::LoadChart(PlayTimeline& timeline, std::string_view chartPath) {
  game::LoadChart(timeline, chartPath);
}
void FlowNeighbours::DeleteCallbacks(PlayTimeline& timeline) { timeline.DeleteCallbacks(); }
void FlowNeighbours::ResetPlayerScoring(SessionSettings& settings) {
  game::ResetPlayerScoring(settings);
}
void FlowNeighbours::UpdateRichPresence(GameInstance& game) { game::UpdateRichPresence(game); }

void FlowNeighbours::CreateAudioSystem() { game::CreateAudioSystem(); }
SoundData* FlowNeighbours::LoadSound(std::string_view name) { return game::LoadSound(name); }
void FlowNeighbours::CreateSubmixVoices() { game::CreateSubmixVoices(); }
void FlowNeighbours::StartLoopVoices(LoopVoiceSet& record) { game::StartLoopVoices(record); }
void FlowNeighbours::UpdateLoopVoices(LoopVoiceSet& record, float dt) {
  game::UpdateLoopVoices(record, dt);
}
void FlowNeighbours::ResetLoopVoices(LoopVoiceSet& record) { record.Reset(); }
void FlowNeighbours::StopAllSounds(uint8_t onlyFollowing) { game::StopAllSounds(onlyFollowing); }
void FlowNeighbours::UpdateSounds() { game::UpdateSounds(); }
void FlowNeighbours::UpdateSlotCycler(SlotCycler& cycler) { game::UpdateSlotCycler(cycler); }
void FlowNeighbours::StopMusic(MusicStream& stream) { game::StopMusic(stream); }
void FlowNeighbours::MusicLoadAndPlay(MusicStream& stream) { stream.LoadAndPlay(); }
void FlowNeighbours::MusicRestart(MusicStream& stream, float start) { stream.Restart(start); }
void FlowNeighbours::MusicPause(MusicStream& stream) { stream.Pause(); }
void FlowNeighbours::MusicSetVolume(MusicStream& stream, float volume) { stream.SetVolume(volume); }
void FlowNeighbours::MusicSetEffectEnabled(MusicStream& stream, bool on) {
  // The stream takes a number, so the flag is turned into exactly 1 or 0.
  stream.SetEffectEnabled(on ? 1 : 0);
}
void FlowNeighbours::MusicSetPitch(MusicStream& stream, float pitch) { stream.SetPitch(pitch); }
void FlowNeighbours::MusicSetTrack(MusicStream& stream, std::string_view name) {
  stream.SetTrack(name);
}
void FlowNeighbours::MusicSetEffectParam(MusicStream& stream, int32_t type, int32_t parameter,
                                         float value) {
  stream.SetEffectParam(type, parameter, value);
}

void FlowNeighbours::InitDisplay() { game::InitDisplay(); }
void FlowNeighbours::InitRenderer() { game::InitRenderer(); }
void FlowNeighbours::RenderFrame() { game::RenderFrame(); }
void FlowNeighbours::RenderShadowMap() { game::RenderShadowMap(); }
void FlowNeighbours::RenderLightsMap() { game::RenderLightsMap(); }
// The scene comes from SceneRecord(), so there is one scene for all callers. A single list is
// updated through UpdateSceneList, which takes the list and its frame values as arguments.
void FlowNeighbours::UpdateScene() { SceneRecord().Update(); }
int32_t FlowNeighbours::GetCachedVertexDeclaration(loom::gpu::D3DDevice* device,
                                                   const loom::gpu::D3DVertexElement* elements,
                                                   loom::gpu::D3DVertexDeclaration** declaration) {
  // The status is handed back as it is, here and in the two shader loaders below, so the caller
  // has to test it before using the object behind the out pointer.
  return game::GetCachedVertexDeclaration(device, elements, declaration);
}
int32_t FlowNeighbours::LoadVertexShaderFile(std::string_view path,
                                             loom::gpu::D3DVertexShader** shader) {
  return game::LoadVertexShaderFile(path, shader);
}
int32_t FlowNeighbours::LoadPixelShaderFile(std::string_view path,
                                            loom::gpu::D3DPixelShader** shader) {
  return game::LoadPixelShaderFile(path, shader);
}
void FlowNeighbours::InitRenderEffects(const char* fileName, uint32_t creationArgument) {
  game::InitRenderEffects(fileName, creationArgument);
}
void FlowNeighbours::CreateDynamicMesh(TripleBufferedMesh& mesh, uint32_t capacity) {
  mesh.Create(capacity);
}
void FlowNeighbours::ResetDynamicMesh(TripleBufferedMesh& mesh, float time) { mesh.Reset(time); }
void FlowNeighbours::LoadParticleDrawer(ParticleDrawer& drawer) { LoadTextureOrFail(&drawer); }
void FlowNeighbours::ResetFadeList(FadeList& list, float time) { list.Reset(time); }

void FlowNeighbours::InitParticleSystem(ParticleSystem& system) { system.Init(); }
void FlowNeighbours::InitPointSprites(PointSpriteBatch& batch, int32_t capacity) {
  batch.Init(capacity);
}
int32_t FlowNeighbours::CreatePointSprites(PointSpriteBatch& batch) { return batch.Create(); }
uint32_t FlowNeighbours::RingBufferPush(RingBuffer& ring, uint32_t tag, const void* data,
                                        uint32_t size) {
  // The size is in bytes and must match what data points at; the frame tick pushes a 68-byte
  // command this way and ignores the result.
  return game::RingBufferPush(ring, tag, data, size);
}
void FlowNeighbours::StepTimedSystem(TimedSystem& system, float now) {
  // The frame tick passes the song time as now, and sorts the system's elements straight after
  // this step.
  game::StepTimedSystem(system, now);
}
float FlowNeighbours::SelectLevelValue() { return game::SelectLevelValue(); }
void FlowNeighbours::VisualiserStart(GameInstance& game) { game::VisualiserStart(game); }
void FlowNeighbours::VisualiserUpdate(GameInstance& game) { game::VisualiserUpdate(game); }

void FlowNeighbours::InitUI(loom::gpu::D3DDevice* device) { UI().Init(device); }
void FlowNeighbours::UIFrame() { UI().Frame(); }
void FlowNeighbours::FlushUIDrawList() { game::FlushUIDrawList(UI()); }
void FlowNeighbours::PostScreenMessage(std::string_view name, float pad, float data) {
  // The two floats travel in the order pad, data. The profile job's completion puts its result in
  // pad and 0 in data, so a handler for those messages finds the result in the first of the two.
  Screens().PostMessage(name, pad, data);
}
void FlowNeighbours::CallScriptGlobal(uint32_t index) { game::CallScriptGlobal(index); }

void FlowNeighbours::InitNotifications() { Notifications().Init(); }
void FlowNeighbours::PollNotifications(NotificationEvents& events) { Notifications().Poll(events); }
void FlowNeighbours::UpdateActiveUser(UserRecord& record) {
  Notifications().UpdateActiveUser(record);
}
void FlowNeighbours::LoadSongCatalogue(SongCatalogue& catalogue) {
  game::LoadSongCatalogue(catalogue);
}
Song* FlowNeighbours::FindSongByName(SongCatalogue& catalogue, std::string_view name) {
  return catalogue.FindByName(name);
}
void FlowNeighbours::MountContent(SongGroup& group) { group.MountContent(); }
void FlowNeighbours::MakeContentPath(std::string& out, std::string_view directory,
                                     std::string_view fileName) {
  game::MakeContentPath(out, directory, fileName);
}
void FlowNeighbours::BuildFilePaths(const Song&, std::string contentPath, SongPaths& paths,
                                    int32_t levelIndex, int32_t) {
  // Only the content path and the level index decide the result; the song and the player count are
  // there for overrides. The path arrives by value and is moved on, so a caller that has finished
  // with its string can move it in and save a copy.
  BuildSongFilePaths(std::move(contentPath), paths.paths, levelIndex);
}
void FlowNeighbours::InitStatsSession(StatsSession& session, uint32_t a, uint32_t b, uint32_t c) {
  session.Init(a, b, c);
}
void FlowNeighbours::InitStatsWriter(StatsWriter& writer, uint32_t a, uint32_t b) {
  writer.Init(a, b);
}
void FlowNeighbours::InitStatsReader(StatsReader& reader) { reader.Init(); }
void FlowNeighbours::InitLeaderboardReader(LeaderboardReader& reader) { reader.Init(); }
void FlowNeighbours::InitFriendsList(FriendsList& list) { list.Init(); }
void FlowNeighbours::PollSongStats(SongStatsReader& reader) { game::PollSongStats(reader); }
void FlowNeighbours::UpdateStatsSession(StatsSession& session) { session.Update(); }
// The failed flag belongs to the caller, who should clear it first, as the frame tick does, so
// that an untouched flag reads as no failure.
void FlowNeighbours::PollStatsWriter(StatsWriter& writer, uint8_t* failed) { writer.Poll(failed); }

float FlowNeighbours::UpdateMusicClock(GameInstance& game) { return game::UpdateMusicClock(game); }
void FlowNeighbours::UpdateMusicPitchAndEffects(GameInstance& game, float dt) {
  game::UpdateMusicPitchAndEffects(game, dt);
}
int32_t FlowNeighbours::HasMusicReachedTime(GameInstance& game) {
  return game::HasMusicReachedTime(game);
}
void FlowNeighbours::MusicResume(MusicStream& stream) { stream.Resume(); }
bool FlowNeighbours::MusicIsFinished(const MusicStream& stream) { return stream.IsFinished(); }
float FlowNeighbours::MusicLoopTime(const MusicStream& stream) { return stream.GetLoopTime(); }
float FlowNeighbours::MusicLoopLengthSeconds(const MusicStream& stream) {
  return stream.GetLoopLengthSeconds();
}
uint32_t FlowNeighbours::CountInSamplesPlayed(SoundInstance& instance) {
  // Zeroed first, so the count is 0 if the query writes nothing. The voice handle goes on without
  // a test, which is why an instance without a voice must not get this far.
  loom::audio::XAudioSourceVoicePosition position{};
  loom::audio::XAudioSourceVoice_GetPosition(instance.voice, &position);
  return position.samplesPlayed;
}
uint32_t FlowNeighbours::CountInSoundSamples(const SoundInstance& instance) {
  const SoundData* sound = instance.sound;
  // The null test has to come first, since the other two read through the pointer. The last one
  // guards the division below: a format with a block size of 0 gives 0 samples instead of a divide
  // by zero.
  if (sound == nullptr || sound->kind != 0 || sound->format.blockAlign == 0) return 0;
  // Bytes divided by bytes per frame, where a frame holds one sample for each channel. With 16-bit
  // stereo blockAlign is 4, so 176400 bytes give 44100 samples, one second at 44.1 kHz. The
  // division rounds down, so an incomplete last frame is not counted: 10 bytes give 2.
  return sound->dataSize / sound->format.blockAlign;
}
void FlowNeighbours::EvaluateCameraTrack(Vector3* out, GameInstance& game, int32_t track,
                                         uint8_t loopFlag, float time) {
  // The numbers are one apart: track 0 goes to the function ending in 1, and track 1 to the one
  // ending in 2. Any value other than 0, negative ones included, takes the second branch.
  if (track == 0) {
    EvaluateMusicTimedTrack1(out, game, loopFlag, time);
  } else {
    EvaluateMusicTimedTrack2(out, game, loopFlag, time);
  }
}
bool FlowNeighbours::PadWasPressed(const PadState& pad, uint32_t input) {
  return pad.WasPressed(input);
}
float FlowNeighbours::ComputeMusicPitch(float ratio) { return game::ComputeMusicPitch(ratio); }
void FlowNeighbours::StepPlayTimeline(PlayTimeline& timeline, float loopTime) {
  timeline.Step(loopTime);
}
void FlowNeighbours::RearmEvents(PlayTimeline& timeline, float time) { timeline.RearmEvents(time); }
int32_t FlowNeighbours::UpdateMeterCues(PlayerState& player, float dt) {
  return player.UpdateMeterCues(dt);
}
void FlowNeighbours::EndFreeze(PlayerState& player) { player.EndFreeze(); }
void FlowNeighbours::UpdatePointSpriteObjects(PointSpriteBatch& batch, float now) {
  batch.UpdatePointSpriteObjects(now);
}
void FlowNeighbours::StepDynamicMesh(TripleBufferedMesh& mesh, float now) { mesh.Step(now); }
void FlowNeighbours::FillDynamicMesh(TripleBufferedMesh& mesh) { mesh.Fill(); }
void FlowNeighbours::AdvanceParticleDrawer(ParticleDrawer& drawer, float now) {
  drawer.AdvanceTime(now);
}
void FlowNeighbours::UpdateFadeList(FadeList& list, float now) { list.Update(now); }
void FlowNeighbours::UpdateSceneList(SceneList& list, const SceneFrame& frame) {
  list.UpdateAll(frame);
}
void FlowNeighbours::AdvanceShaderTime(float dt) { NoiseImageRecord().AdvanceTime(dt); }
uint16_t FlowNeighbours::GetStatByDifficulty(std::string_view songName, int32_t level,
                                             int32_t variant, int32_t players, uint8_t fromRecord) {
  // Called on the class with a song name, so the caller needs no Song object at hand.
  return Song::GetStatByDifficulty(songName, level, variant, players, fromRecord);
}
// The writer's bool comes back unchanged here and in the two methods below, with no retry, so the
// caller decides whether to go on.
bool FlowNeighbours::StatsWriterReset(StatsWriter& writer) { return writer.Reset(); }
bool FlowNeighbours::StatsWriterAddView(StatsWriter& writer, uint32_t viewId,
                                        const StatsValue* values, uint32_t count) {
  return writer.AddView(viewId, values, count);
}
bool FlowNeighbours::StatsWriterStart(StatsWriter& writer, const uint64_t* xuid,
                                      StatsSession& session) {
  // Start takes a pointer to the session, but the reference in this signature means that it is not
  // null on this path. The xuid stays a plain pointer, and the caller answers for it.
  return writer.Start(xuid, &session);
}

// The frame tick makes this call while the session is in song-play mode; in visualiser mode it
// calls VisualiserUpdate instead.
void FlowNeighbours::GameUpdate(GameInstance& game) { game::GameUpdate(game); }
SongGroup* FlowNeighbours::GetCurrentSongGroup(GameInstance& game) {
  return game::GetCurrentSongGroup(game);
}

}  // namespace game
