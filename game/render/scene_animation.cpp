/*
 * Advances the scene's per-frame state. Scene::Update eases the bonus factor, derives the gated
 * one from it and, when no music pause reason is set, steps the texture swap and the colour
 * history. A history step shifts the entries, moves the head between two targets and writes all
 * 128 values to the next of three textures. SetHistoryTarget can redirect that drift between
 * steps. The state lives in file-level variables that other code reaches through reference
 * accessors.
 */
#include "game/render/scene_animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "game/flow/session_settings.h"
#include "game/foundation/crt.h"
#include "game/module_data.h"
#include "game/render/effect_targets.h"
#include "game/render/frame.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

SceneHistory g_history;
uint8_t g_forceBonus = 0;
int32_t g_sceneAnimCounter = 0;
float g_backdropIntensity = 0.0f;

// The record's first byte in console order: the high byte of the big-endian player number.
uint8_t PlayerFlagByte(int32_t player) {
  const PlayerState& state = GetPlayerState(Session(), player);
  uint8_t bytes[4];
  // Stored high byte first: 1 becomes 0, 0, 0, 1, while -1 becomes four bytes of 0xFF.
  loom::memory::WriteBE32(bytes, static_cast<uint32_t>(state.player));
  return ReadFlagByte(bytes);
}

Vector4 HistoryLerp(const Vector4& a, const Vector4& b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
          a.w + t * (b.w - a.w)};
}

// A target's component that is not a finite number is taken as 0, the history's rest value:
// once in the history it would be shifted along and drifted from for good.
Vector4 FiniteTarget(const Vector4& v) {
  auto finite = [](float c) { return std::isfinite(c) ? c : 0.0f; };
  return {finite(v.x), finite(v.y), finite(v.z), finite(v.w)};
}

}  // namespace

SceneHistory& History() { return g_history; }
uint8_t& ForceBonus() { return g_forceBonus; }
int32_t& SceneAnimCounter() { return g_sceneAnimCounter; }
float& BackdropIntensity() { return g_backdropIntensity; }

bool IsBonusActive() {
  return PlayerFlagByte(0) != 0 || PlayerFlagByte(1) != 0 || g_forceBonus != 0;
}

void Scene::Update() {
  const auto& md = md::Data();
  const float target = IsBonusActive() ? 1.0f : 0.0f;
  float& bonus = BonusFactor();
  // Closes a fixed share of the remaining gap per call, whatever the frame time. A rate of 0.1,
  // for example, would take 0 to 0.1 and then to 0.19.
  bonus = std::fma(md.kBonusEaseRate, target - bonus, bonus);

  const SessionSettings& session = Session();
  // With a two-player variant set, the gated factor follows only while both meters are frozen.
  // Otherwise it drops to 0 at once, though the eased value carries on and is taken up as it
  // stands when the gate opens.
  if (session.twoPlayerVariant == -1) {
    GatedBonusFactor() = bonus;
  } else if (GetPlayerMeterFrozen(0) != 0 && GetPlayerMeterFrozen(1) != 0) {
    GatedBonusFactor() = bonus;
  } else {
    GatedBonusFactor() = 0.0f;
  }

  if (session.musicPauseReason == 0) {
    AdvanceAnimation();
    UpdateHistoryTexture();
  }
}

void Scene::AdvanceAnimation() {
  g_sceneAnimCounter = (g_sceneAnimCounter + 1) % kSceneAnimPeriod;
  if (g_sceneAnimCounter != 0) return;
  SceneTextureSet& set = SceneTextureTable();
  const int32_t a = set.alternatingA;
  const int32_t b = set.alternatingB;
  if (a == -1 || b == -1) return;
  // The pair comes from the table's own names; a table that lost them is left alone.
  const auto size = static_cast<int64_t>(set.table.size());
  if (a < 0 || b < 0 || a >= size || b >= size) return;
  // Exchanges the pointers and leaves the two indices alone, so the next swap restores the first
  // arrangement.
  std::swap(set.table[size_t(a)], set.table[size_t(b)]);
}

void SetHistoryTarget(Vector4 target) {
  // Starting from the current head keeps the colour from jumping when the target changes.
  g_history.from = g_history.entries[0];
  g_history.to = FiniteTarget(target);
  g_history.time = 0.0f;
}

uint16_t HistoryChannel(float component) {
  const float v = component * md::Data().kHistoryTexelScale;
  int32_t n;
  if (std::isnan(v)) {
    n = std::numeric_limits<int32_t>::min();
  } else if (v >= 2147483648.0f) {
    n = std::numeric_limits<int32_t>::max();
  } else if (v < -2147483648.0f) {
    n = std::numeric_limits<int32_t>::min();
  } else {
    n = static_cast<int32_t>(v);
  }
  return static_cast<uint16_t>(std::clamp(n, 0, 65535));
}

void UpdateHistoryTexture() {
  const auto& md = md::Data();
  SceneHistory& h = g_history;
  auto& e = h.entries;
  // Runs from the far end down so that each entry is read before it is overwritten.
  for (uint32_t k = kHistoryLength - 2; k >= 1; --k) e[k] = e[k - 1];
  h.time += md.kHistoryTimeStep;
  // A value is faded again at each of these nine positions as it moves along, so the fade
  // compounds: a factor of 0.5 would give 0.5, 0.25, 0.125 and so on.
  for (uint32_t k = 118; k <= 126; ++k) {
    e[k] = {e[k].x * md.kHistoryFade, e[k].y * md.kHistoryFade, e[k].z * md.kHistoryFade,
            e[k].w * md.kHistoryFade};
  }
  // The new drift begins at the present head with time 0, so the head holds still for this one
  // step.
  if (h.time > 1.0f) {
    const auto r = static_cast<uint32_t>(CrtRand());
    h.time = 0.0f;
    h.from = e[0];
    // Picks one of four rows of four floats: r = 6 gives row 2, floats 8 to 11.
    const float* t = &md.historyTargetTable[4 * (r % 4)];
    const float s = md.historyTargetScale;
    const float b = g_backdropIntensity;
    h.to = FiniteTarget({t[0] * s * b, t[1] * s * b, t[2] * s * b, t[3] * s * b});
  }
  e[0] = HistoryLerp(h.from, h.to, h.time);

  // Takes the textures in turn, leaving the two written before this one untouched.
  h.textureIndex = (h.textureIndex + 1) % int32_t{kHistoryTextureCount};
  gpu::D3DBaseTexture* texture = RenderResources().historyTextures[size_t(h.textureIndex)];
  if (texture == nullptr) return;  // start-up could not make it: nothing to write
  gpu::D3DLockedRect locked;
  gpu::D3DTexture_LockRect(texture, 0, &locked, nullptr, 0);
  if (locked.bits == nullptr) return;
  auto* texels = static_cast<uint8_t*>(locked.bits);
  for (uint32_t k = 0; k < kHistoryLength; ++k) {
    const float channels[4] = {e[k].x, e[k].y, e[k].z, e[k].w};
    for (uint32_t c = 0; c < 4; ++c) {
      // A texel is four big-endian 16-bit channels, 8 bytes in all: channel 3 of texel 2 lies at
      // byte 22.
      loom::memory::WriteBE16(texels + 8 * k + 2 * c, HistoryChannel(channels[c]));
    }
  }
  gpu::D3DTexture_UnlockRect(texture, 0);
}

}  // namespace game
