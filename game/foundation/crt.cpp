#include "game/foundation/crt.h"

#include <cstdint>

namespace game {
namespace {
thread_local uint32_t t_crtRandState = 1;
}

int CrtRand() {
  t_crtRandState = t_crtRandState * 214013u + 2531011u;
  return static_cast<int>((t_crtRandState >> 16) & 0x7FFFu);
}

void CrtSeed(unsigned seed) { t_crtRandState = seed; }

}  // namespace game
