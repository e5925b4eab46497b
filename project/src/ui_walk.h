// project/src/ui_walk.h: the headless front-end walk (flag ui_walk=<file>): a file of steps that
// drives the scripted pads frame by frame and waits for screens, so a run without a player can
// go through the menus and end with a status that says whether it got there.
//
// Steps, one a line ('#' starts a comment):
//   wait <screen>                  until that screen runs, no popup over it (or that popup runs)
//   press <button> [port]          down for one frame, then up
//   hold <button> <frames> [port]  down for that many frames, then up
//   idle <frames>                  nothing for that many frames
//   at <music-ms> press <button> [port]  waits for the music clock, then presses
//   dump <file>                    writes the latest presented frame as a PNG (the log gives the
//                                  interface's clock then, in ms), and beside it
//                                  (<file>.texts) the lines of text that frame drew, each with
//                                  its glyphs' box in interface units; the log names the texts;
//                                  and (<file>.panels) the boxes of the opaque pictures shown
//   at <music-ms> dump <file>      waits for the music clock, then writes the frame
//   shells                         until the song plays and shells fly in the frame just drawn
//   at <music-ms> shells           waits for the music clock, then for shells in flight
//   budget <frames>                the whole walk fails unless it ends within that many frames
//   stall <ms> every <frames>      from here on every <frames>th frame holds the game back <ms>
//                                  after it is presented, as a busy machine does (0 ms: no more)
//   quit                           ends the title with status 0
//   connect <port>                 plugs a controller into the port (0 to 3)
//   disconnect <port>              pulls it out
//   pointer <x> <y>                moves the mouse to that point of the 640x480 interface
//   click <x> <y>                  moves the mouse there and clicks the left button: pressed,
//                                  then let go a frame after the press was delivered
//   wheel <notches>                turns the wheel where the mouse is (positive: up the list)
//   key <name>                     presses a keyboard key (names as the key binds give them)
// Buttons: A B X Y START BACK UP DOWN LEFT RIGHT LB RB LT RT; ports 0 to 3 (0 when left out).
// The mouse and key steps go through the window as a player's events do, and end once the
// window has handed them to its listeners.
//
// A wait (for a screen, the music clock or shells) is counted in the frames the walk steps on, so
// a slow machine that renders fewer frames a second waits as long in game terms as a fast one;
// the wall-clock ceiling only guards against a game that stops presenting frames. A budget counts
// the walk's frames from its first, wherever the step stands, so whoever starts the walk can set
// its own time limit from it. A wait not met, a budget spent, or a frame that cannot be written
// fails the walk (the title then ends with status 4).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/input/gamepad_state.h"

namespace loom::input {
class ScriptedInputDriver;
}

namespace fwk {

struct WalkStep {
  enum class Kind {
    kWait,
    kPress,
    kHold,
    kIdle,
    kAt,
    kDump,
    kQuit,
    kConnect,
    kDisconnect,
    kPointer,
    kClick,
    kWheel,
    kKey,
    kShells,
    kBudget,
    kStall
  };
  Kind kind = Kind::kIdle;
  std::string screen;                 // wait
  std::filesystem::path file;         // dump
  loom::input::GamepadState pressed;  // press, hold, at: what the pad holds while down
  uint32_t port = 0;
  uint32_t frames = 0;         // hold, idle, budget; stall: every how many frames
  uint32_t stallMs = 0;        // stall
  uint32_t musicMs = 0;        // at, and dump or shells after at
  bool waitsForMusic = false;  // dump, shells: waits for the music clock to reach musicMs first
  uint32_t line = 0;
  float x = 0.0f;  // pointer, click: interface units
  float y = 0.0f;
  int32_t notches = 0;  // wheel
  uint16_t key = 0;     // key: the window layer's virtual key
};

// Mouse and keyboard events handed to the window the way a player's reach it.
class WalkWindowInput {
 public:
  virtual ~WalkWindowInput() = default;
  // Each is false when the events could not be handed over (no window).
  virtual bool MovePointer(float x, float y) = 0;
  // The left button at (x, y): pressed (`down`) or let go.
  virtual bool Click(float x, float y, bool down) = 0;
  virtual bool Wheel(int32_t notches) = 0;
  virtual bool Key(uint16_t key, bool down) = 0;
  // Whether the window's listeners have had everything handed over so far.
  virtual bool Delivered() = 0;
};

// The steps of a walk file's text, or the first line that is not a step (with why) in `error`.
std::optional<std::vector<WalkStep>> ParseWalk(std::string_view text, std::string* error);

// The steps of the walk file at `path`: a file that is not a regular file or cannot be read is
// refused (`error` says so) like one whose text is not a walk.
std::optional<std::vector<WalkStep>> ReadWalkFile(const std::filesystem::path& path,
                                                  std::string* error);

// What a frame of the walk decided.
enum class WalkResult { kRunning, kFinished, kFailed };

class UiWalk {
 public:
  using Clock = std::chrono::steady_clock;
  // A minute of the game's 60 frames a second: every screen change and song position the walks
  // wait for comes well within it.
  static constexpr uint32_t kWaitFrames = 3600;
  // Only a game that has stopped presenting frames gets here: far beyond the slowest machine's
  // kWaitFrames.
  static constexpr std::chrono::minutes kWallCeiling{10};
  // Writes the latest presented frame to a PNG file; false when it could not be written.
  using FrameWriter = std::function<bool(const std::filesystem::path&)>;

  UiWalk(std::vector<WalkStep> steps, loom::input::ScriptedInputDriver& pads,
         FrameWriter writeFrame = {}, WalkWindowInput* windowInput = nullptr);

  // Holds the calling thread back for a stall step's time.
  using Staller = std::function<void(std::chrono::milliseconds)>;

  // Called once after every rendered frame on the game's main thread: sets what the pads hold
  // for the next frame's read and moves through the steps.
  WalkResult Frame(Clock::time_point now);
  // After Frame: whether the next frame may be the one a dump writes, so it must be drawn (the
  // walk reaches a dump with no step between that spends a frame; a dump that waits for the music
  // or a shells step that waits for it counts once the music is within two of its latest steps,
  // and at least 0.2 s, of its time).
  bool ReadsNextFrame() const;
  // Replaces the sleep a stall step makes (tests).
  void SetStaller(Staller staller) { staller_ = std::move(staller); }

 private:
  bool StepDone(const WalkStep& step, Clock::time_point now, bool* failed);
  // Counts a frame spent waiting; true (with the failure logged) once the wait is over its limit.
  bool WaitedTooLong(const WalkStep& step, Clock::time_point now, std::string_view what);
  bool MusicReached(const WalkStep& step, Clock::time_point now, bool* failed);
  bool ShellsFly(const WalkStep& step, Clock::time_point now, bool* failed);
  void Connect(uint32_t port);
  void Disconnect(uint32_t port);
  bool WindowStepDone(const WalkStep& step, Clock::time_point now, bool* failed);

  std::vector<WalkStep> steps_;
  loom::input::ScriptedInputDriver& pads_;
  FrameWriter write_frame_;
  WalkWindowInput* window_input_ = nullptr;
  size_t next_ = 0;
  uint32_t frames_waited_ = 0;
  uint32_t frames_in_step_ = 0;
  bool step_started_ = false;
  Clock::time_point step_start_{};
  uint32_t connected_ports_ = 0;  // bit per port
  uint32_t budget_frames_ = 0;    // 0: no budget
  uint32_t frames_walked_ = 0;
  uint32_t stall_every_ = 0;  // 0: no stall
  uint32_t stall_ms_ = 0;
  uint32_t frames_since_stall_ = 0;
  float song_time_ = 0.0f;  // the music clock at the latest frame, and how far it moved then
  float song_step_ = 0.0f;
  Staller staller_;
};

}  // namespace fwk
