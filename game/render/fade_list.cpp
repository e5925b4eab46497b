#include <new>

#include "game/render/render_objects.h"

namespace game {

namespace {
// 16-byte entries: a larger capacity would overflow the game's 32-bit allocation size.
constexpr uint32_t kMaxFadeCapacity = 0x10000000u;
}  // namespace

// A capacity with no memory behind it holds nothing: Add then does nothing rather than write
// through a null block.
FadeList::FadeList(uint32_t capacity_) : capacity(capacity_) {
  if (capacity_ < kMaxFadeCapacity) entries = new (std::nothrow) FadeEntry[capacity_];
  if (entries == nullptr) capacity = 0;
}

void FadeList::Add(float x, float y, float duration) {
  if (capacity == 0) return;
  uint32_t slot = 0;
  if (count < capacity) {
    slot = count++;
  } else {
    float least = entries[0].level / entries[0].rate;
    for (uint32_t i = 1; i < count; ++i) {
      const float remaining = entries[i].level / entries[i].rate;
      if (remaining < least) {
        least = remaining;
        slot = i;
      }
    }
  }
  entries[slot] = {x, y, 1.0f, 1.0f / duration};
}

void FadeList::Reset(float time) {
  lastTime = time;
  count = 0;
}

void FadeList::Update(float now) {
  float dt = now - lastTime;
  if (dt < 0.0f) dt = 0.0f;
  lastTime = now;
  for (uint32_t i = 0; i < count;) {
    FadeEntry& entry = entries[i];
    entry.level = entry.level - entry.rate * dt;
    if (entry.level < 0.0f) {
      --count;
      entry = entries[count];
      continue;  // the moved entry is aged in this pass too
    }
    ++i;
  }
}

}  // namespace game
