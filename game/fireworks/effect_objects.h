// game/fireworks/effect_objects.h: the fireworks objects the game object owns besides the
// particle system (the point-sprite batch and the lit-sprite system), the per-frame steps and
// the Visualiser mode.
#pragma once

#include <array>
#include <cstdint>

#include "game/fireworks/point_sprite_batch.h"
#include "game/foundation/matrix.h"
#include "game/render/matrix_array.h"

namespace game {

class GameInstance;

// The lit-sprite system.
class TimedSystem {
 public:
  // Loads its textures and creates its vertex buffer; a failure is a damaged disc.
  explicit TimedSystem(uint32_t capacity);
  // Draws the lit sprites into the bound target with the blend state the caller set.
  void Render();
  // One spawn request: count lit sprites of the type at the position, each its own direction.
  void QueueSpawn(uint32_t type, float x, float y, float z, float value, uint32_t count);
  // One light of at most six; a seventh replaces the weakest.
  void AddLight(const Vector4& position, const Vector4& colour, float intensity);

  float restartClock = 0.0f;
  uint8_t resetRequest = 0;  // the next step clears the sprites and lights and restarts the clock
  uint8_t allPlayersBoosted = 0;
  // The sort area of the frame tick's radix sort.
  std::array<std::array<uint32_t, 256>, 4> sortCounters{};
  std::array<Matrix*, 256> sortDestinations{};
  MatrixArray sortScratch;
  // 64-byte elements whose last word, a float, is the sort key.
  MatrixArray elements;
};

void StepTimedSystem(TimedSystem& system, float now);

void VisualiserStart(GameInstance& game);
void VisualiserUpdate(GameInstance& game);
// The Visualiser's music-sample callback: one block of 256 interleaved stereo frames.
void BuildSpectrumMesh(const float* samples);

}  // namespace game
