/*
 * Turns firework colours into timed cues for the renderer's colour history. A start sets one
 * countdown, each tick lowers the running ones, and an expiry picks a code whose colour, single or
 * blended, goes to SetHistoryTarget. The countdowns and the last tick's code are file-level state
 * that the accessors hand out by reference.
 */
#include "game/fireworks/effect_countdowns.h"

#include <cmath>

#include "game/module_data.h"
#include "game/render/effect_targets.h"

namespace game {
namespace {

std::array<int32_t, 4> g_effectCountdowns = {kCountdownIdle, kCountdownIdle, kCountdownIdle,
                                             kCountdownIdle};
int32_t g_sceneCueCode = -1;

Vector4 Blend(int from, int to) {
  const float w = md::Data().kHalfFactor;
  const Vector4 p = EffectColour(from);
  const Vector4 q = EffectColour(to);
  return {p.x + w * (q.x - p.x), p.y + w * (q.y - p.y), p.z + w * (q.z - p.z),
          p.w + w * (q.w - p.w)};
}

}  // namespace

Vector4 EffectColour(int entry) {
  const auto& table = md::Data().kEffectColours;
  const size_t at = static_cast<size_t>(entry) * 4;
  return {table[at], table[at + 1], table[at + 2], table[at + 3]};
}

std::array<int32_t, 4>& EffectCountdowns() { return g_effectCountdowns; }
int32_t& SceneCueCode() { return g_sceneCueCode; }

void StartEffectCountdown(uint32_t colourIndex) {
  if (colourIndex <= 6 && colourIndex % 2 == 0) {
    g_effectCountdowns[colourIndex / 2] = kCountdownStart;
  }
}

void TickEffectCountdowns() {
  auto& c = g_effectCountdowns;
  g_sceneCueCode = -1;
  bool lastExpired = false;
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i] == kCountdownIdle) continue;
    // A start at 5 reaches 0 on the fifth tick; the sixth lowers that 0 to idle, so an expiry
    // lasts one step.
    --c[i];
    if (i == 3) lastExpired = c[i] == 0;
  }
  const int32_t a = c[0];
  const int32_t b = c[1];
  const int32_t d = c[2];
  int32_t code;
  if (a == 0 || lastExpired) {
    // Countdown 0 first, then countdown 3; a running 1 or 2 is blended in and ends with it.
    const bool first = a == 0;
    if (b != kCountdownIdle) {
      code = first ? 4 : 5;
      // The blend uses up countdown 1: left at 0, it falls to idle on the next tick without a cue
      // of its own. With countdown 0 at 0 and countdown 1 at 2, the code is 4, a blend of entries
      // 0 and 2.
      c[1] = 0;
    } else if (d != kCountdownIdle) {
      code = first ? 6 : 7;
      c[2] = 0;
    } else {
      code = first ? 0 : 3;
    }
  } else if (b == 0) {
    code = 1;
  } else if (d == 0) {
    code = 2;
  } else {
    return;
  }
  g_sceneCueCode = code;
  ApplySceneCue(code);
}

void ApplySceneCue(int32_t code) {
  Vector4 colour;
  switch (code) {
    case 0:
      colour = EffectColour(0);
      break;
    case 1:
      colour = EffectColour(2);
      break;
    case 2:
      colour = EffectColour(4);
      break;
    case 3:
      colour = EffectColour(6);
      break;
    case 4:
      colour = Blend(0, 2);
      break;
    case 5:
      colour = Blend(2, 6);
      break;
    case 6:
      colour = Blend(0, 4);
      break;
    case 7:
      colour = Blend(4, 6);
      break;
    default:
      return;
  }
  const auto& md = md::Data();
  const float w = md.kHalfFactor;
  // Each channel is colour times factor plus bias; alpha is 1 whatever the table holds.
  SetHistoryTarget({std::fma(colour.x, w, md.kCueBias), std::fma(colour.y, w, md.kCueBias),
                    std::fma(colour.z, w, md.kCueBias), 1.0f});
}

}  // namespace game
