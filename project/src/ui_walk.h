// project/src/ui_walk.h: the headless front-end walk (flag ui_walk=<file>): a file of steps that
// drives the scripted pads frame by frame and waits for screens, so a run without a player can
// go through the menus and end with a status that says whether it got there.
//
// Steps, one a line ('#' starts a comment):
//   wait <screen>                  until that screen (or popup) runs; 20 s at most
//   press <button> [port]          down for one frame, then up
//   hold <button> <frames> [port]  down for that many frames, then up
//   idle <frames>                  nothing for that many frames
//   at <music-ms> press <button> [port]  waits for the music clock, then presses
//   quit                           ends the title with status 0
// Buttons: A B X Y START BACK UP DOWN LEFT RIGHT LB RB LT RT; ports 0 to 3 (0 when left out).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/input/gamepad_state.h"

namespace loom::input {
class ScriptedInputDriver;
}

namespace fwk {

struct WalkStep {
  enum class Kind { kWait, kPress, kHold, kIdle, kAt, kQuit };
  Kind kind = Kind::kIdle;
  std::string screen;          // wait
  loom::input::GamepadState pressed;  // press, hold, at: what the pad holds while down
  uint32_t port = 0;
  uint32_t frames = 0;  // hold, idle
  uint32_t musicMs = 0;  // at
  uint32_t line = 0;
};

// The steps of a walk file's text, or the first line that is not a step (with why) in `error`.
std::optional<std::vector<WalkStep>> ParseWalk(std::string_view text, std::string* error);

// What a frame of the walk decided.
enum class WalkResult { kRunning, kFinished, kFailed };

class UiWalk {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWaitLimit{20};

  UiWalk(std::vector<WalkStep> steps, loom::input::ScriptedInputDriver& pads);

  // Called once after every rendered frame on the game's main thread: sets what the pads hold
  // for the next frame's read and moves through the steps.
  WalkResult Frame(Clock::time_point now);

 private:
  bool StepDone(const WalkStep& step, Clock::time_point now, bool* failed);
  void Connect(uint32_t port);

  std::vector<WalkStep> steps_;
  loom::input::ScriptedInputDriver& pads_;
  size_t next_ = 0;
  uint32_t frames_in_step_ = 0;
  bool step_started_ = false;
  Clock::time_point step_start_{};
  uint32_t connected_ports_ = 0;  // bit per port
};

}  // namespace fwk
