#include "project/src/ui_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "game/script/ui_system.h"
#include "game/ui/display_text.h"
#include "game/ui/image_element.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/string_table.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_element_manager.h"
#include "game/ui/wide_text.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_records.h"
#include "runtime/logging/logging.h"
#include "runtime/ui/virtual_key.h"

namespace fwk {
namespace {

using loom::input::GamepadState;

std::optional<GamepadState> ButtonState(std::string_view name) {
  GamepadState state;
  using namespace loom::input;
  static constexpr std::pair<std::string_view, uint16_t> kButtons[] = {
      {"A", kButtonA},     {"B", kButtonB},       {"X", kButtonX},       {"Y", kButtonY},
      {"START", kStart},   {"BACK", kBack},       {"UP", kDpadUp},       {"DOWN", kDpadDown},
      {"LEFT", kDpadLeft}, {"RIGHT", kDpadRight}, {"LB", kLeftShoulder}, {"RB", kRightShoulder},
  };
  for (const auto& [known, bit] : kButtons) {
    if (known == name) {
      state.buttons = bit;
      return state;
    }
  }
  if (name == "LT") {
    state.left_trigger = 255;
    return state;
  }
  if (name == "RT") {
    state.right_trigger = 255;
    return state;
  }
  return std::nullopt;
}

std::optional<uint32_t> Number(const std::string& word) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Reads "<button> [port]" from words[at..].
bool ReadPress(const std::vector<std::string>& words, size_t at, WalkStep& step, std::string* why) {
  if (words.size() <= at) {
    *why = "a button is missing";
    return false;
  }
  const std::optional<GamepadState> state = ButtonState(words[at]);
  if (!state) {
    *why = "unknown button " + words[at];
    return false;
  }
  step.pressed = *state;
  if (words.size() > at + 1) {
    const std::optional<uint32_t> port = Number(words[at + 1]);
    if (!port || *port >= loom::input::kMaxUsers || words.size() > at + 2) {
      *why = "the port must be 0 to 3";
      return false;
    }
    step.port = *port;
  }
  return true;
}

// "connect <port>" and "disconnect <port>"; false when the line is neither.
bool ParseConnectionStep(const std::vector<std::string>& w, WalkStep& step, std::string* why,
                         bool* parsed) {
  const bool connect = w[0] == "connect";
  if (!connect && w[0] != "disconnect") return false;
  const std::optional<uint32_t> port = w.size() == 2 ? Number(w[1]) : std::nullopt;
  if (!port || *port >= loom::input::kMaxUsers) {
    *why = w[0] + " takes a port, 0 to 3";
    *parsed = false;
    return true;
  }
  step.kind = connect ? WalkStep::Kind::kConnect : WalkStep::Kind::kDisconnect;
  step.port = *port;
  *parsed = true;
  return true;
}

std::optional<float> Coordinate(const std::string& word) {
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The mouse and keyboard steps; false with `why` for a line that is none of them or is wrong.
bool ParseWindowLine(const std::vector<std::string>& w, WalkStep& step, std::string* why) {
  const std::string& verb = w[0];
  if (verb == "pointer" || verb == "click") {
    const std::optional<float> x = w.size() == 3 ? Coordinate(w[1]) : std::nullopt;
    const std::optional<float> y = w.size() == 3 ? Coordinate(w[2]) : std::nullopt;
    if (!x || !y) {
      *why = verb + " takes an x and a y in interface units";
      return false;
    }
    step.kind = verb == "pointer" ? WalkStep::Kind::kPointer : WalkStep::Kind::kClick;
    step.x = *x;
    step.y = *y;
    return true;
  }
  if (verb == "wheel") {
    int32_t notches = 0;
    const std::string* word = w.size() == 2 ? &w[1] : nullptr;
    const auto [end, ec] = word
                               ? std::from_chars(word->data(), word->data() + word->size(), notches)
                               : std::from_chars_result{nullptr, std::errc::invalid_argument};
    if (ec != std::errc{} || end != word->data() + word->size() || notches == 0 || notches < -100 ||
        notches > 100) {
      *why = "wheel takes a number of notches, -100 to 100 and not 0";
      return false;
    }
    step.kind = WalkStep::Kind::kWheel;
    step.notches = notches;
    return true;
  }
  if (verb == "key") {
    const std::optional<loom::ui::VirtualKey> key =
        w.size() == 2 ? loom::ui::VirtualKeyFromName(w[1]) : std::nullopt;
    if (!key) {
      *why = w.size() == 2 ? "unknown key " + w[1] : "key takes one key name";
      return false;
    }
    step.kind = WalkStep::Kind::kKey;
    step.key = loom::ui::VirtualKeyCode(*key);
    return true;
  }
  *why = "unknown step " + verb;
  return false;
}

bool ParseLine(const std::vector<std::string>& w, WalkStep& step, std::string* why) {
  const std::string& verb = w[0];
  if (bool parsed = false; ParseConnectionStep(w, step, why, &parsed)) return parsed;
  if (verb == "wait") {
    if (w.size() != 2) {
      *why = "wait takes one screen name";
      return false;
    }
    step.kind = WalkStep::Kind::kWait;
    step.screen = w[1];
    return true;
  }
  if (verb == "press") {
    step.kind = WalkStep::Kind::kPress;
    return ReadPress(w, 1, step, why);
  }
  if (verb == "hold") {
    step.kind = WalkStep::Kind::kHold;
    if (w.size() < 3 || w.size() > 4 || !Number(w[2])) {
      *why = "hold takes a button, a frame count and an optional port";
      return false;
    }
    step.frames = *Number(w[2]);
    std::vector<std::string> press = {w[0], w[1]};
    if (w.size() == 4) press.push_back(w[3]);
    return ReadPress(press, 1, step, why);
  }
  if (verb == "idle") {
    if (w.size() != 2 || !Number(w[1])) {
      *why = "idle takes a frame count";
      return false;
    }
    step.kind = WalkStep::Kind::kIdle;
    step.frames = *Number(w[1]);
    return true;
  }
  if (verb == "at") {
    if (w.size() >= 3 && Number(w[1]) && (w[2] == "dump" || w[2] == "shells")) {
      step.musicMs = *Number(w[1]);
      step.waitsForMusic = true;
      return ParseLine({w.begin() + 2, w.end()}, step, why);
    }
    if (w.size() < 4 || !Number(w[1]) || w[2] != "press") {
      *why =
          "at takes a music time in milliseconds, then press <button> [port], dump <file> or "
          "shells";
      return false;
    }
    step.kind = WalkStep::Kind::kAt;
    step.musicMs = *Number(w[1]);
    return ReadPress(w, 3, step, why);
  }
  if (verb == "dump") {
    if (w.size() != 2) {
      *why = "dump takes one file name";
      return false;
    }
    step.kind = WalkStep::Kind::kDump;
    step.file = w[1];
    return true;
  }
  if (verb == "shells") {
    if (w.size() != 1) {
      *why = "shells takes nothing";
      return false;
    }
    step.kind = WalkStep::Kind::kShells;
    return true;
  }
  if (verb == "budget") {
    const std::optional<uint32_t> frames = w.size() == 2 ? Number(w[1]) : std::nullopt;
    if (!frames || *frames == 0) {
      *why = "budget takes a frame count above 0";
      return false;
    }
    step.kind = WalkStep::Kind::kBudget;
    step.frames = *frames;
    return true;
  }
  if (verb == "stall") {
    const std::optional<uint32_t> ms = w.size() == 4 ? Number(w[1]) : std::nullopt;
    const std::optional<uint32_t> every = w.size() == 4 ? Number(w[3]) : std::nullopt;
    if (!ms || *ms > 10000 || w[2] != "every" || !every || *every == 0) {
      *why = "stall takes a time in milliseconds (0 to 10000), then every <frames> above 0";
      return false;
    }
    step.kind = WalkStep::Kind::kStall;
    step.stallMs = *ms;
    step.frames = *every;
    return true;
  }
  if (verb == "quit") {
    if (w.size() != 1) {
      *why = "quit takes nothing";
      return false;
    }
    step.kind = WalkStep::Kind::kQuit;
    return true;
  }
  return ParseWindowLine(w, step, why);
}

// The texts a list menu's rows show, as its drawing takes them: a string id's line, or the
// expansion of a row's display key.
std::string MenuRowLabels(const game::UIMenu& menu) {
  std::string labels;
  for (int32_t i = 0; i < menu.itemCount && menu.items != nullptr; ++i) {
    const game::UIMenuItem& item = menu.items[static_cast<size_t>(i)];
    const std::u16string text = item.textRef == -1
                                    ? game::FormatDisplayText(std::string_view(item.text.data()))
                                    : std::u16string(game::Strings().Get(item.textRef));
    if (i != 0) labels += " | ";
    labels += game::NarrowUtf8(text);
  }
  return labels;
}

// A spinner row as a player reads it: its title, then the choice it shows ("Vibration: Off").
std::string SpinnerRowLabel(const game::SpinnerElement& spinner) {
  std::string label = game::NarrowUtf8(std::u16string(game::Strings().Get(spinner.titleRef)));
  label += ": ";
  if (spinner.items != nullptr && spinner.selection >= 0 && spinner.selection < spinner.itemCount) {
    const game::UIMenuItem& item = spinner.items[static_cast<size_t>(spinner.selection)];
    label += game::NarrowUtf8(item.textRef == -1
                                  ? game::FormatDisplayText(std::string_view(item.text.data()))
                                  : std::u16string(game::Strings().Get(item.textRef)));
  }
  return label;
}

// Logs the rows of every list menu on the screen and the popup, one line a menu, and the spinner
// rows a layer shows (those moved off the screen left out), one line a layer, so that a run's log
// tells which labels and choices a player read on each screen the walk visited.
void LogMenuRows(uint32_t line) {
  const game::UIElementManager& elements = game::ElementManager();
  for (const game::ElementList* layer : {&elements.screenLayer, &elements.popupLayer}) {
    std::string spinners;
    for (const game::UIElement* element : layer->elements) {
      if (const auto* spinner = dynamic_cast<const game::SpinnerElement*>(element)) {
        if (spinner->visible == 0 || spinner->position.y < 0.0f) continue;
        if (!spinners.empty()) spinners += " | ";
        spinners += SpinnerRowLabel(*spinner);
        continue;
      }
      const auto* menu = dynamic_cast<const game::ListMenuElement*>(element);
      if (menu == nullptr || menu->itemCount == 0) continue;
      LOOM_LOG_INFO("core", "ui_walk line {}: menu rows: {}", line, MenuRowLabels(*menu));
    }
    if (!spinners.empty()) {
      LOOM_LOG_INFO("core", "ui_walk line {}: spinner rows: {}", line, spinners);
    }
  }
}

// Beside a dumped frame, in "<frame>.texts", the lines of text the last UI frame drew, one a
// line: the glyphs' box in interface units (x0 y0 x1 y1), "screen" or "popup", then the text;
// the log names the texts too. False when the file cannot be written.
bool WriteShownTexts(uint32_t line, const std::filesystem::path& frame) {
  std::string listed;
  std::string file;
  for (const game::DrawnTextLine& text : game::Text().shownLines) {
    const std::string words = game::NarrowUtf8(text.text);
    file += fmt::format("{:.1f} {:.1f} {:.1f} {:.1f} {} {}\n", text.x0, text.y0, text.x1, text.y1,
                        text.popup ? "popup" : "screen", words);
    listed += (listed.empty() ? "" : " | ") + words;
  }
  LOOM_LOG_INFO("core", "ui_walk line {}: texts: {}", line, listed);
  std::ofstream out(frame.string() + ".texts", std::ios::trunc);
  return static_cast<bool>(out << file);
}

// Beside a dumped frame, in "<frame>.panels", the opaque pictures the layers show (the panels and
// bands the texts stand on), one a line: their box in interface units (x0 y0 x1 y1), then
// "screen" or "popup". False when the file cannot be written.
bool WriteShownPanels(const std::filesystem::path& frame) {
  const game::UIElementManager& elements = game::ElementManager();
  std::string file;
  for (const game::ElementList* layer : {&elements.screenLayer, &elements.popupLayer}) {
    const bool popup = layer == &elements.popupLayer;
    for (const game::UIElement* element : layer->elements) {
      const auto* picture = dynamic_cast<const game::ImageElement*>(element);
      if (picture == nullptr || picture->visible == 0) continue;
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      bool opaque = true;
      for (const game::UIVertex& vertex : picture->quad.vertices) {
        x0 = std::min(x0, vertex.x), y0 = std::min(y0, vertex.y);
        x1 = std::max(x1, vertex.x), y1 = std::max(y1, vertex.y);
        opaque = opaque && (vertex.colour >> 24) == 0xFF;
      }
      if (!opaque || x1 <= x0 || y1 <= y0) continue;
      file += fmt::format("{:.1f} {:.1f} {:.1f} {:.1f} {}\n", x0, y0, x1, y1,
                          popup ? "popup" : "screen");
    }
  }
  std::ofstream out(frame.string() + ".panels", std::ios::trunc);
  return static_cast<bool>(out << file);
}

}  // namespace

std::optional<std::vector<WalkStep>> ParseWalk(std::string_view text, std::string* error) {
  std::vector<WalkStep> steps;
  bool budgeted = false;
  std::istringstream lines{std::string(text)};
  std::string line;
  uint32_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) continue;
    WalkStep step;
    step.line = number;
    std::string why;
    if (!ParseLine(words, step, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    if (step.kind == WalkStep::Kind::kBudget) {
      if (budgeted) {
        *error = "line " + std::to_string(number) + ": a walk has one budget";
        return std::nullopt;
      }
      budgeted = true;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::optional<std::vector<WalkStep>> ReadWalkFile(const std::filesystem::path& path,
                                                  std::string* error) {
  const loom::filesystem::FileContents contents = loom::filesystem::ReadRegularFile(path);
  if (contents.missing || contents.not_a_file) {
    *error = "is not a file that can be read";
    return std::nullopt;
  }
  if (!contents.ok()) {
    *error = contents.why;
    return std::nullopt;
  }
  return ParseWalk(contents.bytes, error);
}

UiWalk::UiWalk(std::vector<WalkStep> steps, loom::input::ScriptedInputDriver& pads,
               FrameWriter writeFrame, WalkWindowInput* windowInput)
    : steps_(std::move(steps)),
      pads_(pads),
      write_frame_(std::move(writeFrame)),
      window_input_(windowInput),
      staller_([](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }) {
  for (const WalkStep& step : steps_) {
    if (step.kind == WalkStep::Kind::kBudget) budget_frames_ = step.frames;
  }
  Connect(0);
}

bool UiWalk::WaitedTooLong(const WalkStep& step, Clock::time_point now, std::string_view what) {
  ++frames_waited_;
  const bool framesOut = frames_waited_ > kWaitFrames;
  if (!framesOut && now - step_start_ <= kWallCeiling) return false;
  LOOM_LOG_ERROR("core",
                 "ui_walk line {}: {} within {} frames or {} minutes ({} frames, {} s waited; "
                 "current screen {})",
                 step.line, what, kWaitFrames, kWallCeiling.count(), frames_waited_ - 1,
                 std::chrono::duration_cast<std::chrono::seconds>(now - step_start_).count(),
                 game::Screens().currentScreen);
  return true;
}

bool UiWalk::MusicReached(const WalkStep& step, Clock::time_point now, bool* failed) {
  const game::GameInstance& game = game::Game();
  if (static_cast<double>(game.songTime) * 1000.0 >= step.musicMs) return true;
  *failed = WaitedTooLong(step, now, fmt::format("the music did not reach {} ms", step.musicMs));
  return false;
}

// The frame just drawn is the song's, in play, and holds at least one shell's head above the
// ground plane (the batch's vertices are what it drew).
bool UiWalk::ShellsFly(const WalkStep& step, Clock::time_point now, bool* failed) {
  const game::GameInstance& game = game::Game();
  const bool playing = game::Session().playState == game::kPlayStatePlaying;
  const uint32_t drawn = game.pointSprites ? game.pointSprites->vertexCount : 0;
  if (playing && drawn > 0) {
    LOOM_LOG_INFO("core", "ui_walk line {}: {} shell(s) fly at {} ms", step.line, drawn,
                  static_cast<int64_t>(static_cast<double>(game.songTime) * 1000.0));
    return true;
  }
  *failed = WaitedTooLong(step, now, "no shell flew in a song in play");
  return false;
}

void UiWalk::Connect(uint32_t port) {
  if ((connected_ports_ & (1u << port)) != 0) return;
  connected_ports_ |= 1u << port;
  pads_.Connect(port);
  pads_.SetGamepad(port, GamepadState{});
}

void UiWalk::Disconnect(uint32_t port) {
  connected_ports_ &= ~(1u << port);
  pads_.Disconnect(port);
}

bool UiWalk::StepDone(const WalkStep& step, Clock::time_point now, bool* failed) {
  using Kind = WalkStep::Kind;
  switch (step.kind) {
    case Kind::kWait: {
      const game::ScreenManager& screens = game::Screens();
      const game::PopupLayer& popup = game::Popup();
      // A screen under a popup takes no input, so it runs for the walk only once the popup is gone.
      const bool screenRuns = screens.state == game::ScreenState::kRunning &&
                              screens.currentScreen == step.screen && popup.active == 0;
      const bool popupRuns =
          popup.active != 0 && popup.state == 2 && popup.scriptName == step.screen;
      if (screenRuns || popupRuns) {
        LOOM_LOG_INFO("core", "ui_walk line {}: {} runs", step.line, step.screen);
        return true;
      }
      *failed = WaitedTooLong(step, now, step.screen + " did not run");
      return false;
    }
    case Kind::kDump:
      if (step.waitsForMusic && !MusicReached(step, now, failed)) return false;
      if (!write_frame_ || !write_frame_(step.file) || !WriteShownTexts(step.line, step.file) ||
          !WriteShownPanels(step.file)) {
        LOOM_LOG_ERROR("core", "ui_walk line {}: the frame could not be written to {}", step.line,
                       step.file.string());
        *failed = true;
        return false;
      }
      // The interface's clock says when the frame was in the screens' own time, which a timed
      // notice counts and which may move more than a step a walk frame.
      LOOM_LOG_INFO("core", "ui_walk line {}: dumped {}, interface clock {} ms", step.line,
                    step.file.string(), game::FrameTime().now);
      return true;
    case Kind::kAt:
      if (frames_in_step_ == 0 && !MusicReached(step, now, failed)) return false;
      [[fallthrough]];
    case Kind::kPress:
    case Kind::kHold: {
      const uint32_t down = step.kind == Kind::kHold ? step.frames : 1;
      Connect(step.port);
      // Down for `down` frames' reads, then up for one, so the next press is a new edge.
      pads_.SetGamepad(step.port, frames_in_step_ < down ? step.pressed : GamepadState{});
      ++frames_in_step_;
      return frames_in_step_ > down;
    }
    case Kind::kIdle:
      ++frames_in_step_;
      return frames_in_step_ > step.frames;
    case Kind::kShells:
      if (step.waitsForMusic && frames_in_step_ == 0 && !MusicReached(step, now, failed)) {
        return false;
      }
      // Once the music time is reached it stays reached: a song that starts again must not send
      // the step back to waiting for it.
      frames_in_step_ = 1;
      return ShellsFly(step, now, failed);
    case Kind::kQuit:
    case Kind::kBudget:
      return true;
    case Kind::kStall:
      stall_every_ = step.stallMs != 0 ? step.frames : 0;
      stall_ms_ = step.stallMs;
      frames_since_stall_ = 0;
      LOOM_LOG_INFO("core", "ui_walk line {}: every {} frame(s) stall {} ms", step.line,
                    step.frames, step.stallMs);
      return true;
    case Kind::kConnect:
      Connect(step.port);
      LOOM_LOG_INFO("core", "ui_walk line {}: controller {} connected", step.line, step.port);
      return true;
    case Kind::kDisconnect:
      Disconnect(step.port);
      LOOM_LOG_INFO("core", "ui_walk line {}: controller {} disconnected", step.line, step.port);
      return true;
    case Kind::kPointer:
    case Kind::kClick:
    case Kind::kWheel:
    case Kind::kKey:
      return WindowStepDone(step, now, failed);
  }
  return true;
}

// The step hands its events over, then waits until the window has delivered them; a key or the
// mouse button is let go in a later frame than its press, once the press is delivered, as a
// player's never are both in one frame, and the step waits for that too.
bool UiWalk::WindowStepDone(const WalkStep& step, Clock::time_point now, bool* failed) {
  using Kind = WalkStep::Kind;
  const bool key = step.kind == Kind::kKey || step.kind == Kind::kClick;
  if (frames_in_step_ > 0 && !window_input_->Delivered()) {
    *failed = WaitedTooLong(step, now, "the window did not deliver the mouse or key events");
    return false;
  }
  if (frames_in_step_ == 2 || (frames_in_step_ == 1 && !key)) return true;
  bool handed = false;
  if (window_input_ != nullptr) {
    switch (step.kind) {
      case Kind::kPointer:
        handed = window_input_->MovePointer(step.x, step.y);
        break;
      case Kind::kClick:
        handed = window_input_->Click(step.x, step.y, frames_in_step_ == 0);
        break;
      case Kind::kWheel:
        handed = window_input_->Wheel(step.notches);
        break;
      default:
        handed = window_input_->Key(step.key, frames_in_step_ == 0);
        break;
    }
  }
  if (!handed) {
    LOOM_LOG_ERROR("core", "ui_walk line {}: there is no window to take the mouse or key events",
                   step.line);
    *failed = true;
    return false;
  }
  ++frames_in_step_;
  return false;
}

WalkResult UiWalk::Frame(Clock::time_point now) {
  ++frames_walked_;
  const float songTime = game::Game().songTime;
  song_step_ = std::max(songTime - song_time_, 0.0f);
  song_time_ = songTime;
  if (stall_every_ != 0 && ++frames_since_stall_ == stall_every_) {
    frames_since_stall_ = 0;
    staller_(std::chrono::milliseconds(stall_ms_));
  }
  if (budget_frames_ != 0 && frames_walked_ > budget_frames_) {
    LOOM_LOG_ERROR("core",
                   "ui_walk: not finished within its budget of {} frames (at line {}; "
                   "current screen {})",
                   budget_frames_, next_ < steps_.size() ? steps_[next_].line : 0,
                   game::Screens().currentScreen);
    return WalkResult::kFailed;
  }
  while (next_ < steps_.size()) {
    const WalkStep& step = steps_[next_];
    if (!step_started_) {
      step_started_ = true;
      step_start_ = now;
      frames_in_step_ = 0;
      frames_waited_ = 0;
    }
    bool failed = false;
    const bool done = StepDone(step, now, &failed);
    if (failed) return WalkResult::kFailed;
    if (!done) return WalkResult::kRunning;
    if (step.kind == WalkStep::Kind::kWait || step.kind == WalkStep::Kind::kDump) {
      LogMenuRows(step.line);
    }
    if (step.kind == WalkStep::Kind::kQuit) return WalkResult::kFinished;
    step_started_ = false;
    ++next_;
    // A step that only waited, wrote the frame or set the walk's terms hands the frame on; one
    // that set the pads used it.
    if (step.kind != WalkStep::Kind::kWait && step.kind != WalkStep::Kind::kDump &&
        step.kind != WalkStep::Kind::kShells && step.kind != WalkStep::Kind::kBudget &&
        step.kind != WalkStep::Kind::kStall) {
      return WalkResult::kRunning;
    }
  }
  return WalkResult::kRunning;
}

bool UiWalk::ReadsNextFrame() const {
  using Kind = WalkStep::Kind;
  for (size_t j = next_; j < steps_.size(); ++j) {
    const WalkStep& step = steps_[j];
    // A step that waits for the music, and has not seen it reach its time, holds the walk
    // until the music comes near.
    const bool musicReached = j == next_ && step_started_ && frames_in_step_ > 0;
    if (step.waitsForMusic && !musicReached &&
        (double(song_time_) + std::max(2.0 * double(song_step_), 0.2)) * 1000.0 < step.musicMs) {
      return false;
    }
    switch (step.kind) {
      case Kind::kDump:
        return true;
      // Met in the frame, these hand it on to the step after them.
      case Kind::kWait:
      case Kind::kShells:
      case Kind::kBudget:
      case Kind::kStall:
        continue;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace fwk
