// game/flow/game_main.h: the game's main function. After the static initialisers the module's
// start-up calls GameMain on the game's main thread. It sets up the display and the UI, starts
// the start-up job on the background job thread, presents loading frames until the job has
// created every subsystem, renders the one-time scene maps, posts the first screen message and
// then runs the frame loop for ever: GameFrameTick, then RenderFrame.
#pragma once

#include <cstdint>
#include <functional>

namespace game {

// Where the function table holds the game's entry and the start-up job, which the runtime and
// the job thread call by address. The entry stands at the module's entry point; the start-up
// job's own address is not known, so it takes one past the module image.
inline constexpr uint32_t kGameEntryAddress = 0x82060000u;
inline constexpr uint32_t kRunInitJobAddress = 0x83000008u;  // stand-in address

// The entry; the arguments are not used. Never returns.
[[noreturn]] void GameMain(int32_t argc, uint32_t argv);

// Everything before the frame loop: display, UI, the start-up job and its loading frames, the
// one-time scene maps, the job record back to idle, the first screen message.
void StartGame();
// One turn of the frame loop: GameFrameTick, RenderFrame, then the frame-loop observer.
void RunFrameLoopTurn();

// The start-up job: the renderer, the game's random seed, every subsystem. Returns 1.
uint32_t RunInitJob(uint32_t argument);

// One loading frame: the UI frame and its draw list, presented through the display targets.
void PresentLoadingFrame();

// While the start-up job sets the game up on its own thread (the loading frames run beside it),
// what it writes (the player records, the session) is not the main thread's to read; true until
// the job has ended and been polled.
bool StartupJobRunning();

// Called on the main thread after every turn of the frame loop with the number of frame-loop
// frames rendered so far (from 1). The host's headless checks install one; none by default.
using FrameLoopObserver = std::function<void(uint64_t framesRendered)>;
// Before the main thread starts.
void SetFrameLoopObserver(FrameLoopObserver observer);

}  // namespace game
