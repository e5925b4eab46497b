/*
 * Holds the game object and the globals beside it, and brings them up in two stages. GameStartup
 * first puts the fields, cameras, projection and clock into a known state. CreateSubsystems then
 * loads the start-up resources, makes the subsystem objects, starts the fireworks threads, sets up
 * the sounds, enters the front end and finally makes the statistics and friends objects. The
 * second stage relies on the display height and the command ring set up by the first. The
 * accessors return references, so their callers read and write the same globals.
 */
#include "game/flow/game_instance.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "game/audio/music_stream.h"
#include "game/fireworks/effect_objects.h"
#include "game/fireworks/particle_system.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/frame_sync.h"
#include "game/flow/game_mode.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/flow/startup_resources.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_rate.h"
#include "game/foundation/key_point_list.h"
#include "game/gameplay/path_points.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

GameInstance g_game;
FrameSyncEventTable g_frameSyncEvents;
// These three are borrowed pointers, null until CreateSubsystems fills them. The ring, the batch
// and the particle system stay owned by the game object, so replacing one there means setting its
// pointer here again.
RingBuffer* g_effectRing = nullptr;
PointSpriteBatch* g_pointSpriteBatch = nullptr;
ParticleSystem* g_particleSystemRef = nullptr;
int32_t g_displayWidth = 0;
int32_t g_displayHeight = 0;
float g_visualiserTrackDuration = 0.0f;
uint32_t g_randomSeed = 0;

constexpr int32_t kPointSpriteCapacity = 32768;
constexpr uint32_t kDynamicMeshCapacity = 16384;
constexpr uint32_t kLitSpriteCapacity = 4096;
constexpr uint32_t kFadeListCapacity = 8;

// The start-up job creates the events in this order of their indices.
constexpr int kFrameSyncCreationOrder[kFrameSyncEventCount] = {11, 6, 1, 0, 10, 9,
                                                               8,  7, 5, 4, 3,  2};

// A long-lived object the game cannot run without: memory that cannot be had ends the game
// here, naming the object, rather than leaving a null the frame loop would use later.
template <typename T, typename... Args>
std::unique_ptr<T> MakeSubsystemObject(const char* name, Args&&... args) {
  // The nothrow form gives null instead of an exception when the storage for T cannot be had,
  // which is what lets the test below log the name before the game ends.
  std::unique_ptr<T> object(new (std::nothrow) T(std::forward<Args>(args)...));
  if (!object) {
    LOOM_LOG_CRITICAL("game", "Out of memory: cannot create the {}", name);
    // abort runs no destructors and no exit handlers, so without this flush a line still held in a
    // buffer could be lost.
    loom::logging::FlushLogging();
    std::abort();
  }
  return object;
}

}  // namespace

// Both are defined here because the header only declares the subsystem classes: destroying a
// unique_ptr member needs the complete class, which the includes above supply.
GameInstance::GameInstance() = default;
GameInstance::~GameInstance() = default;

GameInstance& Game() { return g_game; }
FrameSyncEventTable& FrameSyncEvents() { return g_frameSyncEvents; }
RingBuffer*& EffectRing() { return g_effectRing; }
PointSpriteBatch*& PointSpriteBatchRef() { return g_pointSpriteBatch; }
ParticleSystem*& ParticleSystemRef() { return g_particleSystemRef; }
int32_t& DisplayWidth() { return g_displayWidth; }
int32_t& DisplayHeight() { return g_displayHeight; }
float& VisualiserTrackDuration() { return g_visualiserTrackDuration; }
uint32_t& RandomSeed() { return g_randomSeed; }

// Computes the next seed from a snapshot and stores it only if the seed is still the same; a
// failed exchange reloads old, and the step is computed again. Two threads stepping at once thus
// take two separate steps. The unsigned arithmetic wraps: from seed 0 the product is
// 7,259,306,027, which leaves 2,964,338,731. Relaxed order is enough because the seed guards no
// other data.
uint32_t StepRandomSeed() {
  std::atomic_ref<uint32_t> seed(g_randomSeed);
  uint32_t old = seed.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = (old + 99923u) * 72649u;
  } while (!seed.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return next;
}

// Returns its argument. Besides the object it writes shared globals: the display size, the
// Visualiser's track duration and the session's level index.
GameInstance* GameStartup(GameInstance* game) {
  const auto& md = md::Data();
  GameInstance& g = *game;
  g.tablePointer = kGameObjectTable;
  InitFrameTimer(&g.frameTimer);
  // Relaxed stores are enough here: the fireworks threads are started later, by CreateSubsystems.
  g.effectRing.readIndex.store(0, std::memory_order_relaxed);
  g.effectRing.writeIndex.store(0, std::memory_order_relaxed);
  for (std::string& path : g.songPaths.paths) path.clear();
  InitDefaultCamera(&g.viewRecords[0]);
  InitDefaultCamera(&g.viewRecords[1]);
  for (KeyframeTrack& track : g.tracks) track = KeyframeTrack{};
  Neighbours().InitLoopVoiceRecord(g.loopVoices);
  Neighbours().InitPads(g.pads);
  InitRecord16Bit(g.userRecords);
  // The job's settings have to stand before StartGame starts it; CreateSubsystems itself runs
  // inside that job.
  g.initJob.stackSize = 65536;
  g.initJob.hardwareThread = 0;
  g.initJob.priority = 0;

  g.at77500 = {};
  g.startupQuad = nullptr;
  g.at65836 = 0;
  g.startupVectors = {{{1.0f, 1.0f, 1.0f, md.kVectorAW},
                       {md.kVectorB, md.kVectorB, md.kVectorB, 0.0f},
                       {1.0f, 1.0f, 1.0f, 0.0f},
                       {md.kHalfFactor, 0.0f, 0.0f, 0.0f}}};
  g.discardAdjustEnabled = 1;
  g.at65712 = {};
  g.pointSpriteTexture = nullptr;
  g.sparkTexture = nullptr;
  g.coordinatorThread.reset();

  const Matrix identity = Matrix::Identity();
  // Writes rows 0 to 2 only, so row 3, the translation, keeps what it held. The view matrix is
  // written again further down, from the play camera.
  for (Matrix* m : {&g.cameraWorldMatrix, &g.viewMatrix}) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) m->m[r][c] = identity.m[r][c];
    }
  }
  g.baseWorldMatrix = identity;
  g.targetWorldMatrix = identity;

  Camera& play = g.viewRecords[0];
  // Row 3 holds the translation, so this sets the target's height. It must follow the identity
  // assignment above, which would put it back to 0.
  g.targetWorldMatrix.m[3][1] = md.kTargetStartY;
  g.viewParamA = md.kViewParamA;
  g.lookAtDistance = md.kQuadEdgeA;
  g.viewParamB = md.kViewParamB;
  // The camera is placed first and then aimed at a point with the same x and height, so it looks
  // level along z. The first view matrix comes from this pose.
  play.world.SetRow(3, Vector3{0.0f, md.kStartCameraHeight, md.kStartCameraDistance});
  play.LookAt(Vector3{0.0f, md.kStartCameraHeight, 0.0f});
  g.viewRecords[0].fov = md.kGameFov;
  g.viewRecords[1].fov = md.kGameFov;

  loom::gpu::XVideoMode mode;
  loom::gpu::XGetVideoMode(&mode);
  const float aspect = mode.widescreen ? md.kAspectWide : md.kAspectStandard;
  if (mode.highDefinition) {
    DisplayWidth() = 1280;
    DisplayHeight() = 720;
  }
  g.viewRecords[1].aspect = aspect;

  g.loopTime = 0.0f;
  g.songTime = 0.0f;
  // The clock counts from here, and no pause is fading the sounds out.
  g.clockStamp = loom::kernel::QueryPerformanceCounter();
  g.soundFadeLevel = 1.0f;
  g.at76248 = -1;
  g.statsSession.reset();
  g.songStatsReader.reset();
  g.statsWriter.reset();
  g.statsReader.reset();
  g.leaderboardReader.reset();
  g.friendsList.reset();
  g.heldEventValue = 0;
  g.heldEventTime = 0.0f;
  g.at66928 = {};
  g.zoomTarget = 0.0f;
  g.zoom = 0.0f;
  g.pixelScale = 0.0f;
  g.rumbleImpulse = {};
  g.at66956 = {};
  g.at65828 = 0;
  g.viewRecords[0].aspect = aspect;
  g.currentViewIndex = 0;

  // The projection: the cotangent of the half field of view, and the same over the aspect.
  float sine = 0.0f;
  float cosine = 0.0f;
  // The field of view and the aspect must both be set by now. With a half angle of 45 degrees,
  // sine and cosine are equal and yScale is 1; an aspect of 2 then gives an xScale of 0.5, so a
  // wider screen shows more at the sides instead of stretching the picture.
  SinCos(&sine, &cosine, g.viewRecords[0].fov * md.kHalfFactor);
  const float yScale = cosine / sine;
  const float xScale = yScale / g.viewRecords[0].aspect;
  Matrix projection;
  projection.m[0][0] = xScale;
  projection.m[1][1] = yScale;
  projection.m[2][2] = md.kProjectionZScale;
  // With the translation in row 3, vectors multiply from the left, so this element carries the
  // view-space depth into w for the perspective divide.
  projection.m[2][3] = 1.0f;
  projection.m[3][2] = md.kProjectionZOffset;
  g.projectionMatrix = projection;

  CopyMatrix(&g.viewMatrix, g.viewRecords[g.currentViewIndex].view);
  // The front end never runs the view update: its water reflects through this mirror.
  BuildReflectionView(g);

  g.spectrumSlot.store(0, std::memory_order_relaxed);
  for (auto& level : g.spectrumLevels) level.store(0.0f, std::memory_order_relaxed);
  // The bins get their storage here, before CreateSubsystems sets up the audio, so that it exists
  // by the time the spectrum tap writes on the audio engine's thread.
  for (auto& bins : g.spectrumBins) bins = std::make_unique<SpectrumBins>();
  // The orbit starts at rest; the Visualiser's visits then keep where it was left.
  g.orbitYaw = 0.0f;
  g.orbitPitch = 0.0f;
  VisualiserTrackDuration() = md.kVisualiserTrackDuration;
  Session().levelIndex = 0;
  return game;
}

int32_t CreateSubsystems(GameInstance& game) {
  const auto& md = md::Data();
  FlowNeighbours& n = Neighbours();

  loom::gpu::XVideoMode mode;
  loom::gpu::XGetVideoMode(&mode);
  DisplayRefreshRate() = mode.refreshRate;
  loom::kernel::XOnlineStartup();
  n.InitNotifications();
  PlayerRecords()[0].Reset();
  PlayerRecords()[1].Reset();
  LoadStartupTexture(game);
  CreateStartupVertexBuffer(game);
  LoadStartupShaders(game);

  game.particleSystem = MakeSubsystemObject<ParticleSystem>("particle system");
  n.InitParticleSystem(*game.particleSystem);

  FrameSyncEventTable& events = FrameSyncEvents();
  // The events are made before the threads below start, so a thread can find its handles from its
  // first wait. Each handle is stored under its own index: the first one created goes to
  // events[11], the second to events[6].
  for (int index : kFrameSyncCreationOrder) events[index] = n.CreateFrameSyncEvent(index);
  game.coordinatorThread = n.StartFireworksThread(FireworksThread::kCoordinator);
  game.jobThreads[0] = n.StartFireworksThread(FireworksThread::kJobHw1);
  game.jobThreads[1] = n.StartFireworksThread(FireworksThread::kJobHw2);
  game.jobThreads[2] = n.StartFireworksThread(FireworksThread::kJobHw3);
  // The array index is not the hardware thread's number: slot 3 holds the thread for hardware
  // thread 5.
  game.jobThreads[3] = n.StartFireworksThread(FireworksThread::kJobHw5);
  // The coordinator counts as done with a previous frame: the first tick does not wait.
  loom::kernel::SetEvent(events[kFrameDoneEvent].get());
  EffectRing() = &game.effectRing;

  game.pointSprites = MakeSubsystemObject<PointSpriteBatch>("point-sprite batch");
  n.InitPointSprites(*game.pointSprites, kPointSpriteCapacity);
  // A negative result means failure. It goes to the disc error report, whereas failing to get
  // memory for the batch object itself ends the game in MakeSubsystemObject.
  if (n.CreatePointSprites(*game.pointSprites) < 0) ReportDiscError(md.kPointSpriteBatchMessage);
  game.dynamicMesh = MakeSubsystemObject<TripleBufferedMesh>("dynamic mesh");
  n.CreateDynamicMesh(*game.dynamicMesh, kDynamicMeshCapacity);
  game.timedSystem = MakeSubsystemObject<TimedSystem>("lit-sprite system", kLitSpriteCapacity);
  game.particleDrawer = MakeSubsystemObject<ParticleDrawer>("particle drawer");
  n.LoadParticleDrawer(*game.particleDrawer);
  game.fadeList = MakeSubsystemObject<FadeList>("fade list", kFadeListCapacity);
  // The global pointers are set only after both objects have been initialised.
  PointSpriteBatchRef() = game.pointSprites.get();
  ParticleSystemRef() = game.particleSystem.get();

  InitAudio(game);
  game.playTimeline = MakeSubsystemObject<PlayTimeline>("play timeline");
  n.ResetPlayTimeline(*game.playTimeline);
  game.musicStream = MakeSubsystemObject<MusicStream>("music stream");
  n.CreateSubmixVoices();
  game.slotCycler = MakeSubsystemObject<SlotCycler>("sound-slot cycler");
  n.StartLoopVoices(game.loopVoices);
  n.LoadSongCatalogue(Catalogue());

  const bool widescreen = RenderStateRecord().widescreen != 0;
  game.layoutFloatA = widescreen ? 0.0f : md.kLayoutA4x3;
  game.layoutFloatB = widescreen ? md.kLayoutBWide : md.kLayoutB4x3;
  // Uses the height GameStartup stored: at 720 lines the scale is 720 times the factor.
  game.screenScale = static_cast<float>(DisplayHeight()) * md.kPixelScaleFactor;

  // The music stream, the loop voices and the catalogue are ready at this point, but the
  // statistics and friends objects below are still null, so nothing that entering the front end
  // runs may use them.
  SetGameMode(game, kGameModeFrontEnd);

  game.songStatsReader = MakeSubsystemObject<SongStatsReader>("song statistics reader");
  game.statsSession = MakeSubsystemObject<StatsSession>("statistics session");
  n.InitStatsSession(*game.statsSession, 4, 10, 5);
  game.statsWriter = MakeSubsystemObject<StatsWriter>("statistics writer");
  n.InitStatsWriter(*game.statsWriter, 3, 15);
  game.leaderboardReader = MakeSubsystemObject<LeaderboardReader>("leaderboard reader");
  n.InitLeaderboardReader(*game.leaderboardReader);
  game.statsReader = MakeSubsystemObject<StatsReader>("statistics reader");
  n.InitStatsReader(*game.statsReader);
  game.friendsList = MakeSubsystemObject<FriendsList>("friends list");
  n.InitFriendsList(*game.friendsList);
  n.ResetPlayerScoring(Session());

  game.lastSongViewId = 0;
  game.countInVoice = nullptr;
  game.stateVoice = nullptr;
  game.at77144 = 0;
  // Fills the track that GameStartup emptied. The duration is the same constant GameStartup put in
  // VisualiserTrackDuration, so a change to one of them has to reach the other.
  LoadVector3ListPair(game.tracks[3], md.kVisualiserTrackFile, md.kVisualiserTrackDuration, false);
  return 0;
}

}  // namespace game
