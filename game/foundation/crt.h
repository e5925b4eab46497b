// game/foundation/crt.h: the pieces of the console's C run time that game code calls.
#pragma once

namespace game {

// The run time's rand: 0 to 32767 from the calling thread's own generator.
int CrtRand();
// Seeds the calling thread's generator.
void CrtSeed(unsigned seed);

}  // namespace game
