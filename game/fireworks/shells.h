// game/fireworks/shells.h: the shells a chart launches. A shell is a scene node, which moves it
// along its path and hands it to its chart event, and a point sprite, its glowing head, whose
// flight callback pulses with the beat, leaves a trail of sparks in the spark mesh and now and
// then a flare in the lit-sprite system. Main thread only.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class PointSprite;
class SceneLauncher;

inline constexpr uint32_t kShellFlagSpiral = 1;
// The most sparks one flight call makes: a long frame (or a tiny draw) would otherwise ask for
// millions. Below it a call's draws are exactly the game's.
inline constexpr uint32_t kShellSparkCap = 256;

// One shell from start to end, arriving after flightTime and living `lifetime` in all. Nothing
// is made when the batch is full or the node cannot be had (no sprite-less node is left behind).
void LaunchShell(const Vector3& start, const Vector3& end, uint32_t lane, uint32_t laneBit,
                 SceneLauncher* owner, uint32_t flags, float flightTime, float lifetime);

// The flight callbacks: sparks thrown in random directions (A) or sideways from the flight,
// turning around it as the shell ages (B).
void ShellFlightA(PointSprite& shell, float dt);
void ShellFlightB(PointSprite& shell, float dt);

// g_shellSoundCounter: the launch sound of the next scatter shell, 0 to 2.
uint32_t& ShellSoundCounter();

// The beat curve, a triangle wave of the time: 1 at the start of each cycle (one a beat of
// `rate` beats per minute from `startTime`), 0 half-way, shifted by phaseOffset. The shells'
// flicker and the backdrop pass share it. A rate of 0 or below, or NaN, gives the start value.
float EvaluateEmitterCurve(float time, float phaseOffset, float startTime, float rate);

}  // namespace game
