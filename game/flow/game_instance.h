// game/flow/game_instance.h: the game object (g_game), which owns or points to every long-lived
// subsystem: the fireworks' particle system, threads and command ring, the lit sprites, the two
// cameras and the view matrices, the keyframe tracks, the start-up resources, the sounds and the
// music stream, the sound slots, the play timeline, the pads, the Live objects, the start-up job
// and the Visualiser's spectrum buffers.
//
// GameStartup is its constructor, run by the static initialisers on the main thread; it only
// sets fields. CreateSubsystems, run once by the start-up job on the job thread, creates every
// subsystem object, the frame-sync events and the fireworks threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "game/audio/game_audio.h"
#include "game/fireworks/effect_ring.h"
#include "game/fireworks/spectrum_analysis.h"
#include "game/foundation/background_job.h"
#include "game/foundation/camera.h"
#include "game/foundation/keyframe_track.h"
#include "game/foundation/matrix.h"
#include "game/gameplay/rhythm.h"
#include "game/online/online_services.h"
#include "runtime/kernel/xthread.h"

namespace loom::gpu {
struct D3DPixelShader;
struct D3DTexture;
struct D3DVertexBuffer;
struct D3DVertexDeclaration;
struct D3DVertexShader;
}  // namespace loom::gpu

namespace game {

class FadeList;
class MusicStream;
class ParticleDrawer;
class ParticleSystem;
class PointSpriteBatch;
class TimedSystem;
class TripleBufferedMesh;

// The frame clock. Times are seconds of the performance counter.
struct FrameTimer {
  std::array<double, 4> startTimes{};
  double interval = 0.0;
  uint32_t at40 = 0;
  uint16_t at44 = 0;
  uint32_t frameCount = 0;  // the game overlay adds 1 every frame
  double lastTime = 0.0;
  uint64_t frequency = 0;  // counts per second
};

// The current song's four file paths; the first is the chart's.
struct SongPaths {
  std::array<std::string, 4> paths;
  const std::string& chart() const { return paths[0]; }
};

// The start-up shaders: the backdrop quad's (A), the stars' (B, with two pixel shaders) and the
// fireworks' point sprites.
struct StartupShaders {
  loom::gpu::D3DVertexDeclaration* declarationA = nullptr;
  loom::gpu::D3DVertexShader* vertexShaderA = nullptr;
  loom::gpu::D3DPixelShader* pixelShaderA = nullptr;
  loom::gpu::D3DVertexDeclaration* declarationB = nullptr;
  loom::gpu::D3DVertexShader* vertexShaderB = nullptr;
  loom::gpu::D3DPixelShader* pixelShaderB1 = nullptr;
  loom::gpu::D3DPixelShader* pixelShaderB2 = nullptr;
  loom::gpu::D3DVertexDeclaration* pointSpriteDeclaration = nullptr;
  loom::gpu::D3DVertexShader* pointSpriteVertexShader = nullptr;
  loom::gpu::D3DPixelShader* pointSpritePixelShader = nullptr;
};

inline constexpr uint32_t kGameObjectTable = 0x82003370u;

class GameInstance {
 public:
  GameInstance();
  ~GameInstance();
  GameInstance(const GameInstance&) = delete;
  GameInstance& operator=(const GameInstance&) = delete;

  // The scripts' music pause (reason 1) and resume; an unforced resume ends only a reason-1
  // pause. (music_clock.cpp)
  void PauseMusic(int32_t reason);
  void ResumeMusic(int32_t force);
  // The next of the four cue sounds at full volume. (sound_slots.cpp)
  void PlayNextOfFourSounds();

  uint32_t tablePointer = 0;  // the object's table of virtual functions in the module
  FrameTimer frameTimer;
  loom::gpu::D3DTexture* pointSpriteTexture = nullptr;  // the shells' sprites
  loom::gpu::D3DTexture* sparkTexture = nullptr;        // the spark mesh's points
  std::unique_ptr<ParticleSystem> particleSystem;
  std::unique_ptr<TripleBufferedMesh> dynamicMesh;
  std::unique_ptr<PointSpriteBatch> pointSprites;
  std::unique_ptr<ParticleDrawer> particleDrawer;
  std::unique_ptr<FadeList> fadeList;
  // No handle until the start-up job has started the thread.
  loom::kernel::object_ref<loom::kernel::XThread> coordinatorThread;
  std::array<loom::kernel::object_ref<loom::kernel::XThread>, 4> jobThreads;  // hw 1, 2, 3, 5
  RingBuffer effectRing;
  std::unique_ptr<TimedSystem> timedSystem;
  uint32_t discardAdjustEnabled = 0;  // the backdrop layers set the point discard adjust
  std::array<uint8_t, 4> at65712{};
  SongPaths songPaths;
  uint32_t at65828 = 0;
  loom::gpu::D3DVertexBuffer* startupQuad = nullptr;
  uint32_t at65836 = 0;
  std::array<Vector4, 4> startupVectors{};
  Matrix cameraWorldMatrix;
  Matrix baseWorldMatrix;
  Matrix targetWorldMatrix;
  Matrix projectionMatrix;
  Matrix viewMatrix;
  Matrix reflectionViewMatrix;
  Matrix reflectionWvpTransposed;
  Matrix baseWvpTransposed;
  Matrix targetWvpTransposed;
  Matrix viewProjectionMatrix;
  std::array<uint32_t, 2> winTally{};
  int32_t currentViewIndex = 0;
  std::array<Camera, 2> viewRecords;  // 0 is the play camera
  float viewParamA = 0.0f;
  float lookAtDistance = 0.0f;
  float viewParamB = 0.0f;
  std::array<float, 2> at66928{};
  float zoomTarget = 0.0f;
  float zoom = 0.0f;
  float pixelScale = 0.0f;
  std::array<float, 2> rumbleImpulse{};
  std::array<float, 2> at66956{};
  // The four floats from pixelScale on, which the point-sprite programs read as one vector
  // (their size scale is its first).
  std::array<float, 4> PointSizeScale() const {
    return {pixelScale, rumbleImpulse[0], rumbleImpulse[1], at66956[0]};
  }
  // 0 the camera position track, 1 the camera target track, 3 the Visualiser's track.
  std::array<KeyframeTrack, 4> tracks;
  StartupShaders startupShaders;
  std::array<SoundData*, kSoundCount> sounds{};
  std::unique_ptr<MusicStream> musicStream;
  std::unique_ptr<SlotCycler> slotCycler;
  std::unique_ptr<PlayTimeline> playTimeline;
  // The music clock's times (seconds): in the loop region, which chart and scripts run on, and of
  // the whole song; and the performance counter at the end of its last update.
  float loopTime = 0.0f;
  float songTime = 0.0f;
  uint64_t clockStamp = 0;
  int32_t at76248 = 0;
  float screenScale = 0.0f;
  float layoutFloatA = 0.0f;
  float layoutFloatB = 0.0f;
  int32_t heldEventValue = 0;
  float heldEventTime = 0.0f;
  LoopVoiceSet loopVoices;
  PadArray pads;
  std::unique_ptr<StatsSession> statsSession;
  std::unique_ptr<SongStatsReader> songStatsReader;
  std::unique_ptr<StatsWriter> statsWriter;
  std::unique_ptr<StatsReader> statsReader;
  std::unique_ptr<LeaderboardReader> leaderboardReader;
  std::unique_ptr<FriendsList> friendsList;
  uint8_t lightAddedThisFrame = 0;
  // The reserved instances: sound 65's and that of sounds 82 and 83; made on first use.
  SoundInstance* countInVoice = nullptr;
  SoundInstance* stateVoice = nullptr;
  uint32_t at77144 = 0;
  UserRecordArray userRecords;
  std::array<float, 3> at77408{};
  uint32_t lastSongViewId = 0;
  uint8_t presenceSet = 0;  // the Visualiser's rich presence has been sent
  BackgroundJob initJob;
  // 0.0 to 1.0, following the music's pause: sounds that follow the game scale by it and stop
  // at 0.0.
  float soundFadeLevel = 0.0f;
  float playTimeAccumulator = 0.0f;  // real seconds of unpaused song play
  uint8_t resultsLoop = 0;
  loom::gpu::D3DTexture* overlayTexture = nullptr;
  std::array<float, 3> at77500{};
  // The music spectrum's two slots (spectrum_analysis.h): the one the Visualiser reads, and per
  // slot the smoothed level and the smoothed bins. The spectrum tap writes them on the audio
  // engine's thread, hence atomics (relaxed: a reader may see two blocks' values side by side).
  std::atomic<int32_t> spectrumSlot{0};
  std::array<std::atomic<float>, 2> spectrumLevels{};
  std::array<std::unique_ptr<SpectrumBins>, 2> spectrumBins;
  // The Visualiser (game/fireworks/visualiser.h): the steering pad, the clock along its path
  // (tracks[3]), zoom, roll and orbit; the travel direction of the last frame, kept for a path
  // that stands still over the look-ahead; then the launches' level windows.
  int32_t controlPad = 0;
  float visualiserClock = 0.0f;
  float zoomFade = 0.0f;
  float rollInput = 0.0f;
  float orbitYaw = 0.0f;
  float orbitPitch = 0.0f;
  Vector3 travelDirection{0.0f, 0.0f, 1.0f};
  uint8_t shortPathLogged = 0;
  int32_t levelWindowFrames = 0;
  float levelWindowSum = 0.0f;
  float levelWindowMean = 0.0f;
  float launchLevel = 0.0f;
  int32_t quietFrames = 0;
  float quietSum = 0.0f;
  int32_t reshuffleFrames = 0;
  float specialScale = 0.0f;
  float specialThreshold = 0.0f;
  std::atomic<uint8_t> spectrumReady{0};  // set after each analysis; nothing clears it
  std::array<uint8_t, 11> at77573{};
  // The fireworks' per-player effect tier, chosen from the launch intensity.
  std::array<float, 2> effectTier{};
};

// g_game.
GameInstance& Game();

// The constructor: every field it sets, the cameras, tracks, pads, user records and the start-up
// job record in their initial state, the projection and the current view matrix. Creates no
// device object, thread or file.
GameInstance* GameStartup(GameInstance* game);

// Once, on the job thread: every subsystem object, the frame-sync events, the fireworks
// threads, the start-up resources, the sounds, the catalogue, the front end and the Live
// objects. A long-lived object whose memory cannot be had ends the game at once. Returns 0.
int32_t CreateSubsystems(GameInstance& game);

// Globals beside the game object.
RingBuffer*& EffectRing();                 // g_effectRing
PointSpriteBatch*& PointSpriteBatchRef();  // g_pointSpriteBatch
ParticleSystem*& ParticleSystemRef();      // g_particleSystemRef
int32_t& DisplayWidth();                   // g_displayWidth
int32_t& DisplayHeight();                  // g_displayHeight
float& VisualiserTrackDuration();          // g_visualiserTrackDuration
uint32_t& RandomSeed();                    // g_randomSeed
// One step of g_randomSeed, seed = (seed + 99,923) x 72,649 mod 2^32, as one atomic update;
// returns the new seed.
uint32_t StepRandomSeed();

}  // namespace game
