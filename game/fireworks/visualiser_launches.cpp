/*
 * Turns one frame's spectrum bins into firework launches. Bins summed over 23-frame windows give
 * each launcher a mean, that mean times its sensitivity is its threshold, and a frame energy that
 * beats the threshold, the launch interval and a fraction of the peak fires from a random point
 * around the camera. A separate path bursts a catalogue picture when the overall level exceeds a
 * multiple of its own threshold. The launchers, the two counters and the services pointer are
 * globals shared by these functions, and the volley relies on means, energies, peaks and
 * thresholds being refreshed before it fires.
 */
#include <algorithm>
#include <cmath>

#include "game/fireworks/effect_builders.h"
#include "game/fireworks/firework_tiers.h"
#include "game/fireworks/keyframe_tracks.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/spawn_effect.h"
#include "game/fireworks/visualiser.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_results.h"
#include "game/foundation/crt.h"
#include "game/foundation/firework_preset.h"
#include "game/gameplay/gameplay_services.h"
#include "game/module_data.h"
#include "game/online/song_catalogue.h"

namespace game {
namespace {

constexpr int32_t kWindowFrames = 23;
constexpr int32_t kQuietFrames = 100;
constexpr int32_t kSpecialGap = 360;
constexpr int32_t kSpecialKind = 18;
constexpr int32_t kLargePicture = 150;  // points; larger pictures burst without trails
constexpr int32_t kColourPairs = 8;

// The bins each launcher watches: its window range (the 23-frame mean) and its energy range
// (this frame), both inclusive.
struct BandRanges {
  int32_t windowFirst, windowLast, energyFirst, energyLast;
};
// Row i belongs to launcher i. The two ranges differ only in rows 3 and 7, where the energy range
// starts lower (11 against 12, 60 against 65). The highest index read is 79, so bins must hold at
// least 80 values.
constexpr BandRanges kBandRanges[kBandLauncherCount] = {
    {1, 1, 1, 1},     {2, 3, 2, 3},     {4, 8, 4, 8},     {12, 20, 11, 20},
    {21, 28, 21, 28}, {31, 44, 31, 44}, {47, 57, 47, 57}, {65, 79, 60, 79}};

// The launchers that fire, with their height and minimum strength.
struct Volley {
  int32_t launcher;
  float height;
  float minimumStrength;
};

VisualiserServices g_defaultServices;
VisualiserServices* g_services = &g_defaultServices;
BandLaunchers g_bandLaunchers;
int32_t g_volleyFrameCount = 0;
// Starts at the gap itself while the test is strictly greater, so the first call cannot fire and
// the second, which finds 361, can.
int32_t g_framesSinceSpecial = kSpecialGap;

float SumRange(const float* bins, int32_t first, int32_t last) {
  float sum = 0.0f;
  for (int32_t j = first; j <= last; ++j) sum = sum + bins[j];
  return sum;
}

// rand() x random scale x k - 1: within [-1, 1].
float Spread() {
  const auto& md = md::Data();
  return static_cast<float>(Visualiser().Rand()) * md.kLaunchRandomScale * md.kVisualiserFactor -
         1.0f;
}

Vector4 LaunchColour(int32_t index) {
  const auto& c = md::Data().g_launchColours;
  const size_t at = static_cast<size_t>(std::clamp(index, 0, 2 * kColourPairs - 1)) * 4;
  return {c[at], c[at + 1], c[at + 2], c[at + 3]};
}

}  // namespace

int32_t VisualiserServices::Rand() { return CrtRand(); }

void VisualiserServices::SpawnEffect(PointSprite& launch, int32_t kind, int32_t colourIndex,
                                     int32_t secondColourIndex, float burstScale,
                                     float burstStrength) {
  (void)secondColourIndex;  // passed on as the game does; no firework reads it
  // The qualifier is needed because the member of the same name hides the free function.
  game::SpawnEffect(&launch, kind, static_cast<uint32_t>(colourIndex), nullptr, 0, burstScale,
                    burstStrength, false, false);
}

void VisualiserServices::BuildEffectKind18(const Vector3& position, const Vector3& velocity,
                                           uint32_t colourIndex, const FireworkPresetTier& stage,
                                           const PictureRecord& picture) {
  game::BuildEffectKind18(position, velocity, colourIndex, stage, &picture);
}

ParameterTable* VisualiserServices::PickRandomCatalogueEntry(GameInstance& game) {
  return game::PickRandomCatalogueEntry(game, 0, 0);
}

// The pointer is kept, not owned: the object must stay alive until another call replaces it.
void SetVisualiserServices(VisualiserServices* services) {
  g_services = services != nullptr ? services : &g_defaultServices;
}

VisualiserServices& Visualiser() { return *g_services; }
BandLaunchers& BandLaunchersRef() { return g_bandLaunchers; }
int32_t& VolleyFrameCount() { return g_volleyFrameCount; }
int32_t& FramesSinceSpecial() { return g_framesSinceSpecial; }

// With keep nonzero the loop redraws only colours and kinds, and thresholds, peaks and window sums
// survive. The statements after the loop run either way, so sensitivities are set again and
// launchers 1, 3, 5 and 7 restart their interval count.
void RandomiseBandLaunchers(GameInstance&, int32_t keep) {
  const auto& md = md::Data();
  VisualiserServices& services = Visualiser();
  for (BandLauncher& launcher : g_bandLaunchers) {
    const int32_t c = services.Rand() % kColourPairs;
    int32_t kind = services.Rand() % 11 + 2;
    // Two times in three the kind avoids 5 to 9.
    if (services.Rand() % 3 != 0) {
      while (kind >= 5 && kind <= 9) kind = services.Rand() % 11 + 2;
    }
    launcher.colourIndex = 2 * c;
    launcher.kind = kind;
    launcher.secondColourIndex = 2 * c + 1;
    if (keep == 0) {
      launcher.threshold = md.kDefaultLauncherThreshold;
      launcher.sensitivity = md.kDefaultSensitivity;
      launcher.peak = 0.0f;
      launcher.minInterval = 8;
      launcher.framesSinceLaunch = 8;
      launcher.windowSum = 0.0f;
      launcher.windowMean = md.kDefaultWindowMean;
      launcher.energy = 0.0f;
    }
  }
  // Must follow the loop, which writes the default sensitivity and interval to every launcher on a
  // full reset.
  g_bandLaunchers[0].sensitivity = md.kSensitivityLauncher0;
  for (const int32_t i : {1, 3, 5, 7}) {
    g_bandLaunchers[static_cast<size_t>(i)].sensitivity = md.kSensitivityOddLaunchers;
  }
  for (const auto& [i, interval] : {std::pair{1, 32}, {3, 20}, {5, 16}, {7, 16}}) {
    BandLauncher& launcher = g_bandLaunchers[static_cast<size_t>(i)];
    launcher.minInterval = interval;
    // Equal to the interval, not above it, so the launcher has to sit out one volley before it can
    // fire.
    launcher.framesSinceLaunch = interval;
  }
}

void UpdateLevelWindow(GameInstance& game, float level) {
  const auto& md = md::Data();
  game.levelWindowFrames = game.levelWindowFrames + 1;
  game.levelWindowSum = game.levelWindowSum + level;
  // Between window ends, levelWindowMean and launchLevel keep the values of the last full window.
  if (game.levelWindowFrames % kWindowFrames != 0) return;
  const float mean = game.levelWindowSum * md.kWindowFactor;
  game.levelWindowMean = mean;
  // Only launchLevel is raised to the floor; levelWindowMean stays as measured.
  game.launchLevel =
      static_cast<double>(mean) < md.kMinimumLaunchLevel ? md.kLaunchLevelFloor : mean;
  game.levelWindowSum = 0.0f;
  game.levelWindowFrames = 0;
}

void CheckQuietMusic(GameInstance& game, float level) {
  const auto& md = md::Data();
  game.quietFrames = game.quietFrames + 1;
  if (game.quietFrames % kQuietFrames == 0) {
    if (static_cast<double>(game.quietSum * md.kQuietCheckFactor) < md.kQuietThreshold) {
      RandomiseBandLaunchers(game, 0);
    }
    game.quietSum = 0.0f;
    game.quietFrames = 0;
  }
  // Added after the check, so the checking frame's level opens the next window. Counted from zero,
  // the first check sums 99 levels and later ones 100.
  game.quietSum = game.quietSum + level;
}

void LaunchVisualiserSpecial(GameInstance& game, float level, float threshold, Vector3 p) {
  const auto& md = md::Data();
  VisualiserServices& services = Visualiser();
  if (level > md.kVisualiserFactor * threshold && g_framesSinceSpecial > kSpecialGap) {
    // Reset before the picture is known, so a missing entry or an empty picture still uses up the
    // gap.
    g_framesSinceSpecial = 0;
    const Vector3 position{p.x, p.y + md.kSpecialHeightOffset, p.z};
    const Vector3 still{};
    const int32_t c = 2 * (services.Rand() % kColourPairs);
    const ParameterTable* entry = services.PickRandomCatalogueEntry(game);
    if (entry != nullptr) {
      // A copy, so the changes to lifetime and trails below apply to this burst and not to the
      // shared preset.
      FireworkPresetTier stage =
          FireworkPresets()[static_cast<size_t>(PresetIndexForKind(kSpecialKind))].tiers[3];
      stage.lifetime = stage.lifetime * md.kSpecialStageFactor;
      if (entry->pointCount > kLargePicture) stage.trailFlags = 0;
      const PictureRecord picture = PictureFromTable(*entry);
      // A picture of no points has nothing to burst into.
      if (picture.points.count > 0) {
        services.BuildEffectKind18(position, still, static_cast<uint32_t>(c), stage, picture);
      }
    }
  }
  // Also runs on the call that fired, leaving 1. The next special can therefore come 361 calls
  // later at the earliest.
  g_framesSinceSpecial = g_framesSinceSpecial + 1;
}

void LaunchVisualiserVolley(GameInstance& game, const float* bins, Vector3 p,
                            float windowMeanLevel) {
  const auto& md = md::Data();
  PointSprite launch;
  g_volleyFrameCount = AccumulateBandWindows(game, bins, g_volleyFrameCount, windowMeanLevel);
  MeasureBandEnergies(game, bins);
  UpdateBandPeaks();
  // Comes after the accumulation, so a mean renewed this frame already sets the threshold its
  // launcher is tested against.
  for (BandLauncher& launcher : g_bandLaunchers) {
    launcher.threshold = launcher.sensitivity * launcher.windowMean;
  }
  const Volley volleys[] = {{0, md.kLaunchHeight0, md.kMinimumStrength0},
                            {1, md.kLaunchHeight1, md.kMinimumStrength1},
                            {3, md.kLaunchHeight3, md.kMinimumStrength3},
                            {5, md.kLaunchHeight5, md.kMinimumStrength5},
                            {7, md.kLaunchHeight7, md.kMinimumStrength7}};
  for (const Volley& v : volleys) {
    launch.position = p;
    // The launch writes position and colour into its sprite, so each launcher gets its own copy.
    PointSprite copy = launch;
    LaunchVisualiserFirework(game, v.launcher, copy, v.height, v.minimumStrength);
  }
}

// Returns the count to pass in next time: 0 to 21 come back one higher, and 22 closes the window
// and gives 0.
int32_t AccumulateBandWindows(GameInstance&, const float* bins, int32_t count,
                              float windowMeanLevel) {
  const auto& md = md::Data();
  for (size_t i = 0; i < g_bandLaunchers.size(); ++i) {
    const BandRanges& r = kBandRanges[i];
    for (int32_t j = r.windowFirst; j <= r.windowLast; ++j) {
      g_bandLaunchers[i].windowSum = g_bandLaunchers[i].windowSum + bins[j];
    }
  }
  const int32_t n = count + 1;
  if (n % kWindowFrames != 0) return n;
  for (BandLauncher& launcher : g_bandLaunchers) {
    launcher.windowMean = launcher.windowSum * md.kWindowFactor;
    launcher.windowSum = 0.0f;
  }
  // A quiet window replaces the measured means with fixed floors, which set the thresholds until
  // the next window ends. The cleared peaks are refilled from this same frame's energies by
  // UpdateBandPeaks.
  if (static_cast<double>(windowMeanLevel) < md.kBandQuietLevel) {
    for (size_t i = 0; i < g_bandLaunchers.size(); ++i) {
      float floor = md.kFloorMeanA;
      if (i == 2) floor = md.kFloorMeanB;
      if (i == 1 || i == 7) floor = md.kFloorMeanC;
      g_bandLaunchers[i].windowMean = floor;
      g_bandLaunchers[i].peak = 0.0f;
    }
  }
  return 0;
}

void MeasureBandEnergies(GameInstance&, const float* bins) {
  for (size_t i = 0; i < g_bandLaunchers.size(); ++i) {
    const BandRanges& r = kBandRanges[i];
    g_bandLaunchers[i].energy = SumRange(bins, r.energyFirst, r.energyLast);
  }
}

// Peaks only rise here; a full reset or a quiet window clears them. Running before the launches,
// it ensures that no energy exceeds its peak when they are tested.
void UpdateBandPeaks() {
  for (BandLauncher& launcher : g_bandLaunchers) {
    if (launcher.energy > launcher.peak) launcher.peak = launcher.energy;
  }
}

void LaunchVisualiserFirework(GameInstance& game, int32_t index, PointSprite& launch, float height,
                              float minimumStrength) {
  const auto& md = md::Data();
  BandLauncher& launcher = g_bandLaunchers[static_cast<size_t>(std::clamp(index, 0, 7))];
  const float divisor =
      Session().visualiserPresence != 0 ? md.kPresencePeakDivisor : md.kPeakDivisor;
  if (launcher.energy > launcher.threshold && launcher.framesSinceLaunch > launcher.minInterval &&
      launcher.energy > launcher.peak / divisor) {
    const float k = md.kVisualiserFactor;
    // The excess over the threshold as a fraction of it: energy 3 against threshold 2 gives 0.5,
    // hence strength 0.5 and scale 1. Strength stops growing at e = 1, where scale starts to grow,
    // up to k.
    const float e = (launcher.energy - launcher.threshold) / launcher.threshold;
    float strength = std::clamp(e, 0.0f, 1.0f);
    float scale = std::clamp(e, 1.0f, k);
    // These two kinds ignore how far the energy exceeds the threshold and go up at full strength
    // and largest scale.
    if (launcher.kind == 11 || launcher.kind == 12) {
      strength = 1.0f;
      scale = k;
    }
    const float u1 = Spread();
    const float u2 = Spread();
    const float u3 = Spread();
    const Vector3 offset{static_cast<float>(md.kLaunchSpanX) * u1,
                         height + static_cast<float>(md.kLaunchSpanY) * u2,
                         static_cast<float>(md.kLaunchSpanZ) * u3};
    Vector3 a;
    EvaluateKeyframeTrack(&a, game.tracks[3], game.visualiserClock, true);
    Camera& camera = game.viewRecords[0];
    // The next frame's camera update rebuilds the row; until then camera 0 stands at the point.
    camera.world.SetRow(3, a);
    TransformPoint(&launch.position, camera.world, offset);
    if (launch.position.y < md.kMinimumLaunchHeight) launch.position.y = md.kMinimumLaunchHeight;
    launch.colour = LaunchColour(launcher.colourIndex);
    // Reset before the strength test, so a launch too weak to spawn still starts the interval
    // again. The increment below makes it 1, and with an interval of 8 the next chance is nine
    // volleys later.
    launcher.framesSinceLaunch = 0;
    if (strength > minimumStrength) {
      Visualiser().SpawnEffect(launch, launcher.kind, launcher.colourIndex,
                               launcher.secondColourIndex, scale, strength);
    }
  }
  launcher.framesSinceLaunch = launcher.framesSinceLaunch + 1;
}

}  // namespace game
