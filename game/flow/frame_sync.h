// game/flow/frame_sync.h: the twelve auto-reset events (g_frameSyncEvents) that pace the game's
// main thread, the frame render and the fireworks threads. Each hand-off is one event per
// direction:
//   0  frame done      the coordinator's step has finished   waited by GameFrameTick
//   1  render done     the frame render took the output      waited by the coordinator
//   2..5 job done      particle jobs on hardware 5, 3, 2, 1  waited by the coordinator
//   6  output ready    the coordinator published its output  waited by the frame render
//   7..10 job start    particle jobs on hardware 5, 3, 2, 1  waited by each job
//   11 commands queued this frame's commands are in the ring  waited by the coordinator
#pragma once

#include <array>

#include "runtime/kernel/xevent.h"

namespace game {

inline constexpr int kFrameSyncEventCount = 12;
inline constexpr int kFrameDoneEvent = 0;
inline constexpr int kRenderDoneEvent = 1;
inline constexpr int kOutputReadyEvent = 6;
inline constexpr int kCommandsQueuedEvent = 11;

// The particle job threads by hardware thread 1, 2, 3 and 5: their start and done events.
inline constexpr std::array<int, 4> kJobStartEvents = {10, 9, 8, 7};
inline constexpr std::array<int, 4> kJobDoneEvents = {5, 4, 3, 2};

using FrameSyncEventTable =
    std::array<loom::kernel::object_ref<loom::kernel::XEvent>, kFrameSyncEventCount>;

// Empty until the start-up job creates the events.
FrameSyncEventTable& FrameSyncEvents();

}  // namespace game
