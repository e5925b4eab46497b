/*
 * Carries out one firework request. SpawnEffect first deals with the two kinds that only change
 * the shell; for the rest it copies a preset tier, adjusts its count, lifetime and power, and
 * passes it to Build, which chooses the emitter builder by kind. A twin tier is built twice, each
 * time with half the count. Sparks, a light and a screen mark may follow. Random draws come from
 * the shared seed, so their order matters.
 */
#include "game/fireworks/spawn_effect.h"

#include <cmath>

#include "game/fireworks/effect_builders.h"
#include "game/fireworks/effect_countdowns.h"
#include "game/fireworks/effect_objects.h"
#include "game/fireworks/firework_tiers.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/rotation.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/float_convert.h"
#include "game/module_data.h"
#include "game/render/effect_targets.h"
#include "game/render/render_objects.h"

namespace game {
namespace {

constexpr float kMinProjectedW = 1e-6f;

uint8_t LowByte(float value) { return static_cast<uint8_t>(FloatToInt32Saturated(value)); }

// Puts the shell on a new life that fades between two fixed colours and sizes. Clearing the chart
// event stops the beat pulse in its flight callback, which itself stays installed. The node is
// hidden, not deleted, because the sprite still owns it and the batch deletes it on retirement.
void ResetShell(PointSprite& shell) {
  const auto& md = md::Data();
  shell.motionKind = 2;
  shell.size = md.kShellResetStartSize;
  shell.startSizeByte = LowByte(md.kShellResetStartSize);
  shell.endSizeByte = LowByte(md.kShellResetEndSize);
  shell.remaining = md.kShellResetLife;
  shell.startColour = EffectColour(13);
  shell.colour = shell.startColour;
  shell.endColour = EffectColour(16);
  shell.expireCallback = nullptr;
  shell.chartEvent = nullptr;
  shell.laneMask = 0;
  if (shell.owner != nullptr) shell.owner->visible = false;
}

// The tier's count after the twin split, scaled by the level: kind 18 divides, the others
// multiply. Kept within what the pool can ever hold (NaN 0), so no scale asks for 2^32 bursts.
int32_t ScaledCount(int32_t count, int32_t kind) {
  const float s = SelectLevelCountScale();
  const float c = static_cast<float>(static_cast<uint32_t>(count));
  // With a scale of 0.5, a count of 300 becomes 600 for kind 18 and 150 for the others.
  const float q = kind == 18 ? c / s : c * s;
  if (!(q > 0.0f)) return 0;
  // Clamped while still a float, because casting a value too large for int32_t is undefined.
  return q >= static_cast<float>(kMaxFireworkCount) ? static_cast<int32_t>(kMaxFireworkCount)
                                                    : static_cast<int32_t>(q);
}

float DrawAsFloat() { return static_cast<float>(StepRandomSeed()); }

// Some kinds share a builder, for instance 8, 13 and 15. `orientation` reaches just kinds 3 and
// 12, and `picture` just kind 18; a kind without a case builds nothing.
void Build(int32_t kind, const Vector3& position, const Vector3& velocity, uint32_t palette,
           const FireworkPresetTier& tier, const Matrix& orientation,
           const PictureRecord* picture) {
  switch (kind) {
    case 2:
      BuildEffectKind2(position, velocity, palette, tier);
      break;
    case 3:
      BuildEffectKind3(position, velocity, palette, tier, orientation);
      break;
    case 4:
      BuildEffectKind4(position, velocity, palette, tier);
      break;
    case 5:
      BuildEffectKind5(position, velocity, palette, tier);
      break;
    case 6:
    case 14:
      BuildEffectKind6(position, velocity, palette, tier);
      break;
    case 7:
      BuildEffectKind7(position, velocity, palette, tier);
      break;
    case 8:
    case 13:
    case 15:
      BuildEffectKind8(position, velocity, palette, tier);
      break;
    case 9:
    case 16:
      BuildEffectKind9(position, velocity, palette, tier);
      break;
    case 10:
    case 17:
      BuildEffectKind10(position, velocity, palette, tier);
      break;
    case 11:
      BuildEffectKind11(position, velocity, palette, tier);
      break;
    case 12:
      BuildEffectKind12(position, velocity, palette, tier, orientation);
      break;
    case 18:
      BuildEffectKind18(position, velocity, palette, tier, picture);
      break;
    default:
      break;
  }
}

bool HasPoints(const PictureRecord* picture) {
  return picture != nullptr && picture->points.count != 0;
}

// The fading screen mark of a burst while the meter is frozen; nothing for a point at or
// behind the eye, whose projection has no meaning.
void AddFadeMark(const Vector3& position) {
  GameInstance& game = Game();
  if (game.fadeList == nullptr) return;
  const Vector4 p =
      TransformVector4({position.x, position.y, position.z, 1.0f}, game.viewProjectionMatrix);
  // Written as a negated comparison so that a NaN w is turned away along with small and negative
  // ones.
  if (!(p.w > kMinProjectedW) || !std::isfinite(p.w)) return;
  const float r = 1.0f / p.w;
  const Vector4 q{p.x * r, p.y * r, p.z * r, p.w * r};
  // q.w is already 1 apart from rounding, so this second division is a small correction: p = {2,
  // 1, 0, 4} lands at 0.5, 0.25.
  const float k = 1.0f / q.w;
  game.fadeList->Add(q.x * k, q.y * k, md::Data().kFadeTime);
}

}  // namespace

void QueueSparkBurst(const Vector3& position, float value) {
  TimedSystem* system = Game().timedSystem.get();
  if (system == nullptr) return;
  const int32_t count = Session().twoPlayerVariant != -1 ? 20 : 40;
  system->QueueSpawn(kSpawnSpray, position, value, count);
}

void SpawnEffect(PointSprite* record, int32_t kind, uint32_t colourIndex,
                 const PictureRecord* pictures, int32_t player, float lifetimeScale,
                 float intensity, bool withAftermath, bool updateTier) {
  PointSprite& shell = *record;
  const auto& md = md::Data();
  GameInstance& game = Game();
  const bool shellKind = kind == kShellResetKind || kind == kShellRestartKind;

  // Runs before the preset is copied below. Kinds 19 and 20 use no preset and leave the tier as it
  // is.
  if (updateTier && !shellKind) SelectEffectTier(game, player, intensity);
  if (kind == kShellResetKind) {
    ResetShell(shell);
    return;
  }
  // Sits between the two shell kinds: a restart starts the countdown, a reset has already
  // returned.
  StartEffectCountdown(colourIndex);
  if (kind == kShellRestartKind) {
    // A shell restarts once: motionKind leaves 0 here, so a second request changes nothing. When
    // this runs during expiry, the positive `remaining` is what makes the batch keep the sprite.
    if (shell.motionKind == 0) {
      shell.remaining = 3.0f;
      shell.motionKind = 1;
      shell.expireCallback = nullptr;
    }
    return;
  }

  FireworkPosition() = {shell.position.x, shell.position.y, shell.position.z, 0.0f};
  FireworkColour() = {shell.colour.x + 1.0f, shell.colour.y + 1.0f, shell.colour.z + 1.0f, 0.0f};
  FireworkRadius() = md.kFlashIntensity;

  FireworkPresetTier tier;
  CopyEffectPreset(&tier, kind, GetPlayerMeterFrozen(player) != 0, intensity);
  // Halved before scaling and capping, so each twin may reach the cap by itself. An odd count
  // loses one: 101 gives 50 and 50.
  if (tier.twin != 0) tier.count = static_cast<int32_t>(static_cast<uint32_t>(tier.count) >> 1);
  tier.lifetime = tier.lifetime * lifetimeScale;
  // Drawn once for the tier, so both twins burst with the same power.
  tier.power = tier.power * std::fma(DrawAsFloat(), md.kPowerJitterScale, md.kPowerJitterBase);
  if (intensity > md.fireworkTuning_boostThreshold) tier.power = tier.power * md.kSizeLevelS3;
  tier.count = ScaledCount(tier.count, kind);

  if (kind >= 2 && kind <= 18) {
    Matrix first = Matrix::Identity();
    Matrix second = Matrix::Identity();
    if (kind == 3 || kind == 12) {
      // Two statements fix the order of the draws; as arguments of one call they could be
      // evaluated in either order.
      const float a = md.kSpawnAngleScale * DrawAsFloat();
      const float c = md.kSpawnAngleScale * DrawAsFloat();
      MatrixFromPitchYawRoll(&first, a, 0.0f, c);
      // Yaw is applied last, so the twin is the first orientation turned about the y axis by
      // kTwinYaw.
      MatrixFromPitchYawRoll(&second, a, md.kTwinYaw, c);
    }
    // A twin tier of kind 18 reads this second record, so `pictures` must then point at two.
    const PictureRecord* secondPicture = pictures != nullptr ? pictures + 1 : nullptr;
    if (kind != 18 || HasPoints(pictures)) {
      Build(kind, shell.position, shell.movement, colourIndex, tier, first, pictures);
      // An empty second picture drops just the twin; an empty first one drops both.
      if (tier.twin != 0 && (kind != 18 || HasPoints(secondPicture))) {
        Build(kind, shell.position, shell.movement, colourIndex + 1, tier, second, secondPicture);
      }
    }
  }

  // Does not depend on anything having been built, so a kind 18 with an empty picture still gets
  // its sparks and light.
  if (withAftermath) {
    QueueSparkBurst(shell.position, md.kSparkValue);
    if (TimedSystem* system = game.timedSystem.get()) {
      system->AddLight({shell.position.x, shell.position.y, shell.position.z, 1.0f}, shell.colour,
                       2.0f);
    }
    game.lightAddedThisFrame = 1;
  }
  if (GetPlayerMeterFrozen(player) != 0) AddFadeMark(shell.position);
}

}  // namespace game
