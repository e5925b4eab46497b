// game/render/scene_animation.h: what Scene::Update moves once per frame: the two bonus factors
// the scene, sky, composite and water passes read (frame.h holds them), the texture pair that
// trades places every twentieth frame, and the colour history: 128 values drifting from one
// target to the next, faded at the far end and written each frame into one of three 128 x 1
// textures, which the scene samples as its window texture.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

constexpr uint32_t kHistoryLength = 128;
constexpr uint32_t kHistoryTextureCount = 3;
constexpr int32_t kSceneAnimPeriod = 20;  // frames between two swaps of the texture pair

struct SceneHistory {
  // Entry 0 is the newest value; the shift never reaches entry 127, which stays 0.
  std::array<Vector4, kHistoryLength> entries{};
  float time = 0.0f;  // the drift parameter, from 0 toward 1
  Vector4 from;
  Vector4 to;
  int32_t textureIndex = 0;  // the texture written last; the first update writes texture 1
};
SceneHistory& History();  // g_history...

uint8_t& ForceBonus();        // g_forceBonus: the bonus whatever the players do; starts clear
int32_t& SceneAnimCounter();  // g_sceneAnimCounter: 0 to 19
// g_backdropIntensity: the beat intensity the backdrop drawing stores each frame; the history
// scales its random targets by it.
float& BackdropIntensity();

// A player's flag byte is set, or the bonus is forced.
bool IsBonusActive();
// One history step: shift, fade the far end, drift the head, and write the next texture.
void UpdateHistoryTexture();
// A history component as its texel channel: scaled, truncated, clamped to 0..65535 (a NaN
// gives 0).
uint16_t HistoryChannel(float component);

}  // namespace game
