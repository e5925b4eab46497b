// The console's performance counter: a steady 64-bit count and its rate per second. The game
// measures frame and music time as (count - stamp) / frequency, so the count never goes back.
//
// A headless check may run on the fixed frame step instead (the fixed_frame_rate flag): from
// UseFixedFrameStep on, the count stands still between presented frames and moves on by exactly
// one step (1/FrameStepsPerSecond() of a second) at each (AdvanceFrameStep), and the audio
// output renders the passes each step owes before the step is over. Every clock the game reads then
// runs by frames, not by the wall clock, so what a run judges does not depend on how fast the
// machine draws.
#pragma once

#include <cstdint>
#include <functional>

namespace loom::kernel {

uint64_t QueryPerformanceCounter();
uint64_t QueryPerformanceFrequency();

// Switches the counter to the fixed frame step, `stepsPerSecond` steps a second of game time,
// before the game's threads start; 0 goes back to the steady clock (for tests: the count may
// then go back).
void UseFixedFrameStep(uint32_t stepsPerSecond);
bool FixedFrameStep();
// The steps a second of game time; 0 off the fixed frame step.
uint32_t FrameStepsPerSecond();
// The steps presented since UseFixedFrameStep.
uint64_t FrameSteps();
// A presented frame, on the presenting thread: the count moves on one step, then the follower
// (if any) is called with the steps so far, and this returns once it has.
void AdvanceFrameStep();
// The work each step waits for (the audio output's passes): it runs inside AdvanceFrameStep and
// must return once its work for `steps` is done, or at once while its owner stops. An empty
// function removes it; it is not running when this returns.
void SetFrameStepFollower(std::function<void(uint64_t steps)> follower);

}  // namespace loom::kernel
