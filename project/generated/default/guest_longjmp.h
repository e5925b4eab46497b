// setjmp/longjmp across game functions: each host thread maps the console address of a game
// jump buffer to the host jump buffer its last setjmp filled.
//
// A translated setjmp site, with r3 holding the console address of the game's jump buffer:
//   GuestJmpBuf& jump = GuestJmpBufFor(static_cast<uint32_t>(ctx.r3));
//   const loom::cpu::PPCContext saved = ctx;      // the whole context, never changed afterwards
//   if (setjmp(jump.buffer) == 0) {
//     ctx.r3 = 0;                                  // direct return
//   } else {
//     ctx = saved;                                 // back from GuestLongjmp
//     ctx.r3 = static_cast<uint64_t>(int64_t{jump.value});
//   }
// The setjmp has to be in the site's own function: the frame it saves must still be live when
// the long-jump comes. ctx is the context the site was called with (a reference), never a
// local copy: a local changed after setjmp has no defined value once the jump is back, and an
// optimiser may then drop the restore.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "runtime/cpu/ppc_context.h"

struct GuestJmpBuf {
  std::jmp_buf buffer;
  int value = 0;  // what the site's setjmp answers after a long-jump
};

// The calling thread's buffer for that console address, made on first use and the same one for
// every later setjmp on that address (which overwrites it). Creates the thread's map when it
// has none and arranges GuestJmpBufThreadExit for the thread's end.
GuestJmpBuf& GuestJmpBufFor(uint32_t address);

// Jumps to the last setjmp this thread made on that address with value (0 arrives as 1, as
// with the host's longjmp). With no such setjmp the process cannot go on: the line is logged
// at critical level in "cpu", the logs are flushed and the process aborts.
[[noreturn]] void GuestLongjmp(uint32_t address, int value);

// Frees the calling thread's map. Runs by itself when a thread that made one ends.
void GuestJmpBufThreadExit();
