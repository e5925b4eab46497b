// game/fireworks/visualiser.h: game mode 2, the Visualiser: no chart and no judging, only music
// and a firework show that answers it. The camera flies a looping path through the scene,
// orbiting and zooming under the controlling pad (session type 6) or at rest (type 9), while
// eight band launchers and a special launch fire fireworks from the spectrum slot the frame
// reads. Main thread only; the one datum shared with the audio engine's spectrum tap is the slot
// index, flipped once a frame with one atomic read-modify-write.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class GameInstance;
class PointSprite;
struct FireworkPresetTier;
struct PictureRecord;
struct ParameterTable;

// One spectrum band with its own launch rule.
struct BandLauncher {
  int32_t colourIndex = 0;  // even, 0..14: the first of the launcher's pair of launch colours
  int32_t kind = 2;         // firework kind 2..12
  int32_t secondColourIndex = 1;
  float threshold = 0.0f;  // sensitivity x windowMean, again every volley
  float sensitivity = 0.0f;
  float peak = 0.0f;  // the highest energy since the last quiet reset
  int32_t minInterval = 0;
  int32_t framesSinceLaunch = 0;  // counts every volley
  float windowSum = 0.0f;
  float windowMean = 0.0f;
  float energy = 0.0f;
};

inline constexpr int32_t kBandLauncherCount = 8;
using BandLaunchers = std::array<BandLauncher, kBandLauncherCount>;
// g_bandLaunchers.
BandLaunchers& BandLaunchersRef();

// What the launches call outside the Visualiser; tests put a recording one in place.
class VisualiserServices {
 public:
  virtual ~VisualiserServices() = default;
  virtual int32_t Rand();
  virtual void SpawnEffect(PointSprite& launch, int32_t kind, int32_t colourIndex,
                           int32_t secondColourIndex, float burstScale, float burstStrength);
  virtual void BuildEffectKind18(const Vector3& position, const Vector3& velocity,
                                 uint32_t colourIndex, const FireworkPresetTier& stage,
                                 const PictureRecord& picture);
  virtual ParameterTable* PickRandomCatalogueEntry(GameInstance& game);
};
// Null puts the game's own back.
void SetVisualiserServices(VisualiserServices* services);
VisualiserServices& Visualiser();

// Set-up on entering mode 2 (SetGameMode, after it stored the mode).
void VisualiserStart(GameInstance& game);
// One frame of mode 2 (GameFrameTick, after the UI and script frame).
void VisualiserUpdate(GameInstance& game);
// The highest pad 0..3 with a new press of any of inputs 0..22 this frame, else fallback.
int32_t FindPadWithInput(GameInstance& game, int32_t fallback);

// The launches, called by VisualiserUpdate in this order: the quiet check, the periodic
// reshuffle, the level window, the special threshold, then (unpaused) the special and the volley.
void RandomiseBandLaunchers(GameInstance& game, int32_t keep);
void UpdateLevelWindow(GameInstance& game, float level);
void CheckQuietMusic(GameInstance& game, float level);
void LaunchVisualiserSpecial(GameInstance& game, float level, float threshold, Vector3 position);
void LaunchVisualiserVolley(GameInstance& game, const float* bins, Vector3 position,
                            float windowMeanLevel);
int32_t AccumulateBandWindows(GameInstance& game, const float* bins, int32_t count,
                              float windowMeanLevel);
void MeasureBandEnergies(GameInstance& game, const float* bins);
void UpdateBandPeaks();
void LaunchVisualiserFirework(GameInstance& game, int32_t index, PointSprite& launch, float height,
                              float minimumStrength);

// The persistent counters of the volley and the special (never reset by VisualiserStart): the
// volley's 23-frame count and the frames since the last special (360 before the first).
int32_t& VolleyFrameCount();
int32_t& FramesSinceSpecial();

}  // namespace game
