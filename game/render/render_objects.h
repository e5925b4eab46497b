// game/render/render_objects.h: the renderer's objects that the game object owns: the
// triple-buffered dynamic mesh, the particle drawer and the fade list.
#pragma once

#include <cstdint>

#include "game/render/particle_drawer.h"
#include "game/render/triple_buffered_mesh.h"

namespace game {

struct FadeEntry {
  float x = 0.0f;  // screen position
  float y = 0.0f;
  float level = 0.0f;  // falls from 1 to 0; the entry goes once it is below 0
  float rate = 0.0f;   // level lost per second
};
static_assert(sizeof(FadeEntry) == 16);

// A few short-lived screen marks of firework bursts, drawn into the ripple layer. A full list
// replaces the mark that would expire soonest.
class FadeList {
 public:
  explicit FadeList(uint32_t capacity);
  FadeList(const FadeList&) = delete;
  FadeList& operator=(const FadeList&) = delete;
  ~FadeList() { delete[] entries; }

  void Add(float x, float y, float duration);
  void Reset(float time);
  // Ages every mark by the time since the last update (never a negative step).
  void Update(float now);

  FadeEntry* entries = nullptr;  // capacity entries; null when none could be had
  uint32_t count = 0;
  uint32_t capacity = 0;
  float lastTime = 0.0f;
};

}  // namespace game
