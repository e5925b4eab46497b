#include "project/src/ui_walk.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_play.h"
#include "game/module_data.h"
#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_records.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

TEST(UiWalkParse, StepsAndTheirErrors) {
  std::string error;
  const auto steps = ParseWalk(
      "# a comment\n"
      "wait Main\\TitleScreen.lua\n"
      "press START\n"
      "press A 2   # port 2\n"
      "hold LT 5\n"
      "idle 3\n"
      "at 1500 press RIGHT 1\n"
      "dump first.png\n"
      "at 9000 dump later.png\n"
      "quit\n"
      "shells\n"
      "at 3000 shells\n"
      "budget 400\n",
      &error);
  ASSERT_TRUE(steps.has_value()) << error;
  ASSERT_EQ(steps->size(), 12u);
  EXPECT_EQ((*steps)[0].screen, "Main\\TitleScreen.lua");
  EXPECT_EQ((*steps)[1].pressed.buttons, loom::input::kStart);
  EXPECT_EQ((*steps)[2].port, 2u);
  EXPECT_EQ((*steps)[3].pressed.left_trigger, 255);
  EXPECT_EQ((*steps)[3].frames, 5u);
  EXPECT_EQ((*steps)[5].musicMs, 1500u);
  EXPECT_EQ((*steps)[5].port, 1u);
  EXPECT_EQ((*steps)[6].kind, WalkStep::Kind::kDump);
  EXPECT_EQ((*steps)[6].file, "first.png");
  EXPECT_FALSE((*steps)[6].waitsForMusic);
  EXPECT_EQ((*steps)[7].kind, WalkStep::Kind::kDump);
  EXPECT_EQ((*steps)[7].file, "later.png");
  EXPECT_TRUE((*steps)[7].waitsForMusic);
  EXPECT_EQ((*steps)[7].musicMs, 9000u);
  EXPECT_EQ((*steps)[8].kind, WalkStep::Kind::kQuit);
  EXPECT_EQ((*steps)[9].kind, WalkStep::Kind::kShells);
  EXPECT_FALSE((*steps)[9].waitsForMusic);
  EXPECT_EQ((*steps)[10].kind, WalkStep::Kind::kShells);
  EXPECT_TRUE((*steps)[10].waitsForMusic);
  EXPECT_EQ((*steps)[10].musicMs, 3000u);
  EXPECT_EQ((*steps)[11].kind, WalkStep::Kind::kBudget);
  EXPECT_EQ((*steps)[11].frames, 400u);

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"press Z", "line 1: unknown button Z"},
      {"wait\n", "line 1: wait takes one screen name"},
      {"\npress A 4", "line 2: the port must be 0 to 3"},
      {"hold A", "line 1: hold takes a button, a frame count and an optional port"},
      {"idle x", "line 1: idle takes a frame count"},
      {"at 10 hold A",
       "line 1: at takes a music time in milliseconds, then press <button> [port], "
       "dump <file> or shells"},
      {"dump", "line 1: dump takes one file name"},
      {"at 10 dump a.png b.png", "line 1: dump takes one file name"},
      {"shells 2", "line 1: shells takes nothing"},
      {"at 10 shells 2", "line 1: shells takes nothing"},
      {"budget", "line 1: budget takes a frame count above 0"},
      {"budget 0", "line 1: budget takes a frame count above 0"},
      {"budget 5\nidle 1\nbudget 6", "line 3: a walk has one budget"},
      {"stall 500",
       "line 1: stall takes a time in milliseconds (0 to 10000), then every <frames> "
       "above 0"},
      {"stall 500 every 0",
       "line 1: stall takes a time in milliseconds (0 to 10000), then every "
       "<frames> above 0"},
      {"stall 10001 every 3",
       "line 1: stall takes a time in milliseconds (0 to 10000), then "
       "every <frames> above 0"},
      {"stall 500 each 3",
       "line 1: stall takes a time in milliseconds (0 to 10000), then every "
       "<frames> above 0"},
      {"jump", "line 1: unknown step jump"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ParseWalk(b.text, &error).has_value()) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}

TEST(UiWalk, PressesAreOneFrameEdgesAndWaitsEndWhenTheScreenRuns) {
  game::md::LoadSynthetic();
  std::string error;
  auto steps = ParseWalk("press A\nwait Main\\MainMenu.lua\nquit\n", &error);
  ASSERT_TRUE(steps.has_value()) << error;
  loom::input::ScriptedInputDriver pads;
  UiWalk walk(std::move(*steps), pads);
  game::Screens() = game::ScreenManager{};
  game::Popup() = game::PopupLayer{};
  const auto start = UiWalk::Clock::now();
  loom::input::XInputState state;

  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  ASSERT_EQ(pads.GetState(0, &state), 0u);
  EXPECT_EQ(state.gamepad.buttons, loom::input::kButtonA) << "down for the next frame's read";
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  pads.GetState(0, &state);
  EXPECT_EQ(state.gamepad.buttons, 0) << "then up";

  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning) << "the menu is not running yet";
  game::Screens().currentScreen = "Main\\MainMenu.lua";
  game::Screens().state = game::ScreenState::kRunning;
  game::Popup().active = 1;
  game::Popup().state = 3;
  game::Popup().scriptName = "Popups\\Save.lua";
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning) << "a popup, even one closing, covers it";
  game::Popup().active = 0;
  EXPECT_EQ(walk.Frame(start), WalkResult::kFinished);
}

// The walk's frames against a clean screen manager, popup layer and music clock. A dump writes
// the frame's texts and panels beside the file it names, so the cases run in a folder of their
// own, where a dump named without a folder lands.
class UiWalkFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    game::md::LoadSynthetic();
    game::Screens() = game::ScreenManager{};
    game::Popup() = game::PopupLayer{};
    game::Game().songTime = 0.0f;
    working_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(working_);
    game::Game().songTime = 0.0f;
    game::Session().playState = game::kPlayStateCountIn;
    game::Game().pointSprites.reset();
  }

  fwk::test::TempFolder folder_;
  std::filesystem::path working_;

  std::vector<WalkStep> Steps(const std::string& text) {
    std::string error;
    auto steps = ParseWalk(text, &error);
    EXPECT_TRUE(steps.has_value()) << error;
    return steps.value_or(std::vector<WalkStep>{});
  }

  loom::input::ScriptedInputDriver pads;
  const UiWalk::Clock::time_point start = UiWalk::Clock::now();
};

// A wait is counted in the frames the walk steps on, whatever the wall clock says; the wall-clock
// ceiling ends only a walk whose frames have stopped coming.
TEST_F(UiWalkFrames, WaitsCountFramesWithAWallClockCeiling) {
  for (const char* text : {"wait Nowhere.lua\n", "at 5000 press A\n", "at 5000 dump f.png\n",
                           "shells\n", "at 5000 shells\n"}) {
    UiWalk slow(Steps(text), pads);
    // A loaded machine: each frame takes seconds, and the wait still holds for its frames.
    for (uint32_t frame = 0; frame < UiWalk::kWaitFrames; ++frame) {
      ASSERT_EQ(slow.Frame(start + std::chrono::seconds(frame / 20)), WalkResult::kRunning)
          << text << " frame " << frame;
    }
    EXPECT_EQ(slow.Frame(start + std::chrono::seconds(UiWalk::kWaitFrames / 20)),
              WalkResult::kFailed)
        << text;

    UiWalk hung(Steps(text), pads);
    EXPECT_EQ(hung.Frame(start), WalkResult::kRunning) << text;
    EXPECT_EQ(hung.Frame(start + UiWalk::kWallCeiling + std::chrono::seconds(1)),
              WalkResult::kFailed)
        << text;
  }
}

// A shells step ends on the first frame drawn in play, at or after its music time, with a shell's
// head in it: not at the count-in, not in play with no shell drawn. The music time, once reached,
// is not waited for again.
TEST_F(UiWalkFrames, ShellsWaitForASongInPlayWithAShellDrawn) {
  game::Game().pointSprites = std::make_unique<game::PointSpriteBatch>();
  game::PointSpriteBatch& shells = *game::Game().pointSprites;
  std::vector<std::filesystem::path> written;
  const UiWalk::FrameWriter writer = [&](const std::filesystem::path& path) {
    written.push_back(path);
    return true;
  };
  UiWalk walk(Steps("at 2000 shells\ndump a.png\nquit\n"), pads, writer);
  const struct {
    float songTime;
    int32_t playState;
    uint32_t drawn;
    WalkResult result;
  } frames[] = {
      {1.5f, game::kPlayStatePlaying, 3, WalkResult::kRunning},   // before its music time
      {2.5f, game::kPlayStateCountIn, 3, WalkResult::kRunning},   // the count-in
      {2.5f, game::kPlayStatePlaying, 0, WalkResult::kRunning},   // in play, nothing drawn
      {0.5f, game::kPlayStateResults, 2, WalkResult::kRunning},   // the results
      {0.5f, game::kPlayStatePlaying, 2, WalkResult::kFinished},  // played again: the time held
  };
  for (const auto& frame : frames) {
    game::Game().songTime = frame.songTime;
    game::Session().playState = frame.playState;
    shells.vertexCount = frame.drawn;
    EXPECT_EQ(walk.Frame(start), frame.result) << frame.songTime << " " << frame.drawn;
    EXPECT_EQ(written.empty(), frame.result == WalkResult::kRunning)
        << "the frame is written once the shells fly, in the same frame";
  }
}

// A budget counts every frame of the walk from the first, wherever it stands; a walk that ends
// within it finishes as it would without one.
TEST_F(UiWalkFrames, ABudgetEndsAWalkThatOutrunsIt) {
  UiWalk over(Steps("idle 3\nbudget 6\nidle 10\nquit\n"), pads);
  for (int frame = 1; frame <= 6; ++frame) {
    ASSERT_EQ(over.Frame(start), WalkResult::kRunning) << "frame " << frame;
  }
  EXPECT_EQ(over.Frame(start), WalkResult::kFailed);

  UiWalk within(Steps("budget 4\nidle 2\nquit\n"), pads);
  for (int frame = 1; frame <= 3; ++frame) {
    ASSERT_EQ(within.Frame(start), WalkResult::kRunning) << "frame " << frame;
  }
  EXPECT_EQ(within.Frame(start), WalkResult::kFinished);
}

// A stall holds every so many frames back from its step on, takes no frame of its own, and ends
// at a stall of 0 ms.
TEST_F(UiWalkFrames, AStallHoldsEverySoManyFramesBack) {
  UiWalk walk(Steps("idle 1\nstall 250 every 3\nidle 7\nstall 0 every 1\nidle 4\nquit\n"), pads);
  std::vector<std::pair<uint32_t, int64_t>> stalls;  // frame, milliseconds
  uint32_t frame = 0;
  walk.SetStaller(
      [&](std::chrono::milliseconds time) { stalls.emplace_back(frame, time.count()); });
  WalkResult result = WalkResult::kRunning;
  while (result == WalkResult::kRunning && frame < 30) {
    ++frame;
    result = walk.Frame(start);
  }
  EXPECT_EQ(result, WalkResult::kFinished);
  EXPECT_EQ(frame, 16u) << "idle 1, 7 and 4, each with the frame that ends it, then quit";
  // The stall step runs in frame 3 (with the idle after it): frames 6 and 9 are held back; the
  // 0 ms stall in frame 11 ends it before frame 12 would be.
  const std::vector<std::pair<uint32_t, int64_t>> expected = {{6, 250}, {9, 250}};
  EXPECT_EQ(stalls, expected);
}

TEST_F(UiWalkFrames, DumpWritesTheFrameAndFailsWhenItCannot) {
  // The walk writes each dump's texts beside it: the dumps go to a folder of the case's own.
  fwk::test::TempFolder folder;
  const std::filesystem::path a = folder.path() / "a.png";
  const std::filesystem::path b = folder.path() / "b.png";
  const std::filesystem::path refusedDump = folder.path() / "refused.png";
  std::vector<std::filesystem::path> written;
  const UiWalk::FrameWriter writer = [&](const std::filesystem::path& path) {
    written.push_back(path);
    return path != refusedDump;
  };

  UiWalk walk(Steps("dump " + a.string() + "\nat 2000 dump " + b.string() + "\nquit\n"), pads,
              writer);
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning) << "a.png written, then b.png waits";
  EXPECT_EQ(written, std::vector<std::filesystem::path>{a});
  game::Game().songTime = 1.5f;
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  EXPECT_EQ(written.size(), 1u) << "the music is not at 2 s yet";
  game::Game().songTime = 2.0f;
  EXPECT_EQ(walk.Frame(start), WalkResult::kFinished) << "a dump hands the frame on to quit";
  EXPECT_EQ(written, (std::vector<std::filesystem::path>{a, b}));

  UiWalk refused(Steps("dump " + refusedDump.string() + "\nquit\n"), pads, writer);
  EXPECT_EQ(refused.Frame(start), WalkResult::kFailed);
  UiWalk noWriter(Steps("dump " + a.string() + "\nquit\n"), pads);
  EXPECT_EQ(noWriter.Frame(start), WalkResult::kFailed);
}

// Records what the walk hands to the window; delivery is the test's to say.
class FakeWindowInput final : public WalkWindowInput {
 public:
  bool MovePointer(float x, float y) override { return Note(fmt::format("pointer {} {}", x, y)); }
  bool Click(float x, float y, bool down) override {
    return Note(fmt::format("click {} {} {}", x, y, down ? "down" : "up"));
  }
  bool Wheel(int32_t notches) override { return Note(fmt::format("wheel {}", notches)); }
  bool Key(uint16_t key, bool down) override {
    return Note(fmt::format("key {:X} {}", key, down ? "down" : "up"));
  }
  bool Delivered() override { return delivered; }

  bool Note(std::string what) {
    if (!window) return false;
    handed.push_back(std::move(what));
    delivered = false;
    return true;
  }
  std::vector<std::string> handed;
  bool delivered = true;
  bool window = true;
};

TEST_F(UiWalkFrames, MouseAndKeyStepsWaitForTheWindow) {
  std::string error;
  const auto parsed =
      ParseWalk("pointer 320 240.5\nclick -10 0\nwheel -3\nkey Enter\nkey a\n", &error);
  ASSERT_TRUE(parsed.has_value()) << error;
  EXPECT_EQ((*parsed)[0].kind, WalkStep::Kind::kPointer);
  EXPECT_FLOAT_EQ((*parsed)[0].y, 240.5f);
  EXPECT_EQ((*parsed)[1].kind, WalkStep::Kind::kClick);
  EXPECT_FLOAT_EQ((*parsed)[1].x, -10.0f);
  EXPECT_EQ((*parsed)[2].notches, -3);
  EXPECT_EQ((*parsed)[3].key, 0x0D);
  EXPECT_EQ((*parsed)[4].key, 0x41) << "key names are not case-sensitive";
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"pointer 1", "line 1: pointer takes an x and a y in interface units"},
      {"click 1 y", "line 1: click takes an x and a y in interface units"},
      {"click 1 nan", "line 1: click takes an x and a y in interface units"},
      {"wheel 0", "line 1: wheel takes a number of notches, -100 to 100 and not 0"},
      {"wheel 101", "line 1: wheel takes a number of notches, -100 to 100 and not 0"},
      {"wheel", "line 1: wheel takes a number of notches, -100 to 100 and not 0"},
      {"key Hyper", "line 1: unknown key Hyper"},
      {"key", "line 1: key takes one key name"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ParseWalk(b.text, &error).has_value()) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }

  FakeWindowInput input;
  UiWalk walk(Steps("click 100 200\nkey Escape\nquit\n"), pads, {}, &input);
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  EXPECT_EQ(input.handed, std::vector<std::string>{"click 100 200 down"});
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning) << "not delivered yet";
  input.delivered = true;
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  EXPECT_EQ(input.handed.back(), "click 100 200 up") << "let go a frame after the press";
  input.delivered = true;
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning) << "delivered: the next frame is the key's";
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  EXPECT_EQ(input.handed.back(), "key 1B down");
  input.delivered = true;
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  EXPECT_EQ(input.handed.back(), "key 1B up") << "let go once the press was delivered";
  input.delivered = true;
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  EXPECT_EQ(walk.Frame(start), WalkResult::kFinished);

  input.window = false;
  UiWalk windowless(Steps("pointer 1 2\nquit\n"), pads, {}, &input);
  EXPECT_EQ(windowless.Frame(start), WalkResult::kFailed);
  UiWalk noInput(Steps("wheel 1\nquit\n"), pads);
  EXPECT_EQ(noInput.Frame(start), WalkResult::kFailed);
}

TEST(UiWalkFile, AFolderOrAMissingFileIsRefused) {
  fwk::test::TempFolder folder;
  std::string error;
  EXPECT_FALSE(ReadWalkFile(folder.path(), &error).has_value());
  EXPECT_EQ(error, "is not a file that can be read");
  EXPECT_FALSE(ReadWalkFile(folder.path() / "missing.txt", &error).has_value());
  EXPECT_EQ(error, "is not a file that can be read");
  std::ofstream(folder.path() / "walk.txt") << "idle 2\nquit\n";
  const auto steps = ReadWalkFile(folder.path() / "walk.txt", &error);
  ASSERT_TRUE(steps.has_value()) << error;
  EXPECT_EQ(steps->size(), 2u);
}

// A second controller comes and goes by the walk, each change seen by the next frame's poll.
TEST_F(UiWalkFrames, ConnectAndDisconnectPlugAControllerInAndOut) {
  UiWalk walk(Steps("connect 1\nidle 1\ndisconnect 1\nconnect 3\npress A 3\nquit\n"), pads);
  EXPECT_FALSE(pads.IsConnected(1));
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  EXPECT_TRUE(pads.IsConnected(1));
  walk.Frame(start);
  walk.Frame(start);
  EXPECT_TRUE(pads.IsConnected(1)) << "idle keeps it";
  walk.Frame(start);
  EXPECT_FALSE(pads.IsConnected(1));
  walk.Frame(start);
  EXPECT_TRUE(pads.IsConnected(3));
  loom::input::XInputState state;
  walk.Frame(start);
  ASSERT_EQ(pads.GetState(3, &state), 0u);
  EXPECT_EQ(state.gamepad.buttons, loom::input::kButtonA) << "a connected port takes presses";

  std::string error;
  for (const char* text : {"connect", "connect 4", "disconnect x", "connect 1 2"}) {
    EXPECT_FALSE(ParseWalk(text, &error).has_value()) << text;
    EXPECT_NE(error.find("takes a port, 0 to 3"), std::string::npos) << error;
  }
}

// With check_draw_read_frames the game draws a frame only where ReadsNextFrame said so after the
// frame before (the first is drawn): every frame a dump writes must be one of them, and the
// frames no dump can come at are not. The game here: the music moves an eighth of a second a
// frame, screen A runs from frame 15, shells fly from frame 30.
TEST_F(UiWalkFrames, OnlyTheFramesADumpMayWriteAreDrawn) {
  game::Game().pointSprites = std::make_unique<game::PointSpriteBatch>();
  const struct {
    const char* walk;
    uint32_t drawn;  // frames drawn, the first one included
  } cases[] = {
      // The idle's frames are not drawn; the one after its last, which the dump writes, is.
      {"idle 20\ndump a.png\nidle 10\nquit\n", 2},
      // A screen can come at any frame: drawn until it does (frame 15).
      {"wait A.lua\ndump a.png\nidle 5\nquit\n", 15},
      // The music reaches 3 s at frame 24: frames 23 and 24 are drawn.
      {"idle 3\nat 3000 dump a.png\nidle 5\nquit\n", 3},
      // Shells wait for the music (frame 24), then for a shell (frame 30): 23 to 30 drawn; the
      // second dump comes at 5 s (frame 40), so 39 and 40.
      {"at 3000 shells\ndump a.png\nidle 0\nat 5000 shells\ndump b.png\nquit\n", 11},
      // Taking a frame of its own, a press keeps the dump after it from the frame it ends in.
      {"press A\ndump a.png\nquit\n", 2},
  };
  for (const auto& c : cases) {
    bool drawn = true;
    uint32_t drawnFrames = 0;
    std::vector<std::string> undrawnDumps;
    const UiWalk::FrameWriter writer = [&](const std::filesystem::path& path) {
      if (!drawn) undrawnDumps.push_back(path.string());
      return true;
    };
    game::Screens() = game::ScreenManager{};
    UiWalk walk(Steps(c.walk), pads, writer);
    WalkResult result = WalkResult::kRunning;
    for (uint32_t frame = 1; frame <= 100 && result == WalkResult::kRunning; ++frame) {
      game::Game().songTime = 0.125f * static_cast<float>(frame);
      game::Session().playState = game::kPlayStatePlaying;
      game::Game().pointSprites->vertexCount = frame >= 30 ? 4 : 0;
      if (frame == 15) {
        game::Screens().currentScreen = "A.lua";
        game::Screens().state = game::ScreenState::kRunning;
      }
      drawnFrames += drawn ? 1 : 0;
      result = walk.Frame(start);
      drawn = walk.ReadsNextFrame();
    }
    EXPECT_EQ(result, WalkResult::kFinished) << c.walk;
    EXPECT_TRUE(undrawnDumps.empty()) << c.walk << ": " << undrawnDumps.front();
    EXPECT_EQ(drawnFrames, c.drawn) << c.walk;
  }
}

}  // namespace
}  // namespace fwk
