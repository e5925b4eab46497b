#include "sdk/share/loomwork/app_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "runtime/input/input_system.h"
#include "runtime/runtime.h"
#include "runtime/system/saves_in_flight.h"
#include "runtime/ui/window.h"
#include "tests/sdk/test_app.h"

namespace fwk::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// How the next RunApp's factory makes its application.
struct FactoryPlan {
  bool make_app = true;
  loom::PPCImageInfo info = TestTitleImageInfo();
  std::function<void(TestApp&)> arrange;
  int calls = 0;
  std::map<std::string, std::string> option_map;
};

FactoryPlan& Plan() { return PerCase<FactoryPlan>(); }

// Every positional option a test app declares, filled after start-up so the test can look.
class PlannedApp final : public TestApp {
 public:
  using TestApp::TestApp;
  bool OnInitialize() override {
    Plan().option_map = option_map();
    Hooks().Add("OnInitialize");
    return TestApp::OnInitialize();
  }
  void OnDestroy() override {
    Hooks().Add("OnDestroy");
    TestApp::OnDestroy();
  }
};

void PlannedFactory(std::unique_ptr<loom::ui::WindowedApp>& app,
                    loom::ui::WindowedAppContext& context) {
  ++Plan().calls;
  if (!Plan().make_app) {
    return;
  }
  auto made = std::make_unique<PlannedApp>(context, Plan().info);
  if (Plan().arrange) {
    Plan().arrange(*made);
  }
  app = std::move(made);
}

// A pad on port 0 that writes every rumble request to standard error, where the parent of a
// process that ends with _Exit can still read it.
class StderrRumbleDriver final : public loom::input::InputDriver {
 public:
  loom::Status Setup() override { return loom::status::kSuccess; }
  uint32_t GetCapabilities(uint32_t user, uint32_t, loom::input::XInputCapabilities* out) override {
    if (user != 0) {
      return loom::input::kInputDeviceNotConnected;
    }
    *out = loom::input::StandardGamepadCapabilities(/*rumble=*/true);
    return loom::input::kInputSuccess;
  }
  uint32_t GetState(uint32_t user, loom::input::XInputState* out) override {
    if (user != 0) {
      return loom::input::kInputDeviceNotConnected;
    }
    *out = loom::input::XInputState{};
    return loom::input::kInputSuccess;
  }
  uint32_t SetState(uint32_t user, const loom::input::XInputVibration& vibration) override {
    if (user != 0) {
      return loom::input::kInputDeviceNotConnected;
    }
    std::fprintf(stderr, "port 0 motors %u %u\n", unsigned{vibration.left_motor_speed},
                 unsigned{vibration.right_motor_speed});
    std::fflush(stderr);
    return loom::input::kInputSuccess;
  }
  uint32_t GetKeystroke(uint32_t user, uint32_t, loom::input::XInputKeystroke*) override {
    return user == 0 || user == loom::input::kAnyUser ? loom::input::kInputEmpty
                                                      : loom::input::kInputDeviceNotConnected;
  }
};

class RunAppTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    UseVideoDriver("dummy");
    log_file_ = folder_.path() / "run.log";
  }
  // The program name, the log file, and the test's arguments.
  int Run(std::vector<std::string> extra = {}, const loom::PlatformHooks& platform = {}) {
    std::vector<std::string> arguments = {"testapp", "--log_file=" + log_file_.string(),
                                          "--user_data_root=" + (folder_.path() / "u").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return loom::RunApp(arguments, PlannedFactory, platform);
  }
  std::string Log() { return ReadWholeFile(log_file_); }
  std::string GameDataFlag() { return "--game_data_root=" + SyntheticGameData().string(); }

  std::filesystem::path log_file_;
};

// Notes each line and each flush, in order.
class FlushWatchingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    events_.emplace_back(msg.payload.begin(), msg.payload.end());
  }
  void flush_() override { events_.emplace_back("flush"); }

 private:
  std::vector<std::string> events_;
};

TEST_F(RunAppTest, AContextThatCannotStartEndsWithStatusOneAndNoApplication) {
  UseVideoDriver("no_such_video_driver");
  EXPECT_EQ(Run({GameDataFlag()}), 1);
  EXPECT_EQ(Plan().calls, 0);
}

TEST_F(RunAppTest, APlatformThatCannotStartEndsWithStatusOneAndIsNotTakenDown) {
  bool taken_down = false;
  // An information line does not flush by itself (warnings and errors do).
  loom::PlatformHooks platform{[] {
                                 LOOM_LOG_INFO("core", "the platform step says no");
                                 return false;
                               },
                               [&] { taken_down = true; }};
  const auto sink = std::make_shared<FlushWatchingSink>();
  loom::logging::AddSink(sink);
  EXPECT_EQ(Run({GameDataFlag()}, platform), 1);
  EXPECT_EQ(Plan().calls, 0);
  EXPECT_FALSE(taken_down);
  // What was logged is written out before RunApp returns.
  const std::vector<std::string> events = sink->Events();
  EXPECT_THAT(events, Contains("the platform step says no"));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "flush");
}

TEST_F(RunAppTest, AFailedStartUpSkipsTheLoopYetDestroysAndEndsWithStatusOne) {
  bool taken_down = false;
  loom::PlatformHooks platform{[] { return true; }, [&] { taken_down = true; }};
  // No game data root: the runtime construction fails.
  EXPECT_EQ(Run({}, platform), 1);
  EXPECT_EQ(Plan().calls, 1);
  EXPECT_TRUE(Hooks().Has("OnDestroy"));
  EXPECT_TRUE(Hooks().Has("OnShutdown"));
  EXPECT_FALSE(Hooks().Has("OnPreLaunchModule"));
  EXPECT_TRUE(taken_down);
  EXPECT_THAT(Log(), HasSubstr("--game_data_root was not provided."));
}

TEST_F(RunAppTest, ATitleWhoseEntryEndsEndsWithStatusZero) {
  EXPECT_EQ(Run({GameDataFlag()}), 0);
  EXPECT_THAT(TestTitle().Calls(), ElementsAre("entry"));
  EXPECT_TRUE(Hooks().Has("OnDestroy"));
  EXPECT_THAT(Log(), HasSubstr("Execution complete"));
  EXPECT_THAT(boxes_.Boxes(), IsEmpty());
}

TEST_F(RunAppTest, ALaunchWithoutMainThreadEndsWithStatusOne) {
  Plan().info.function_table = kNoEntryFunctions;
  EXPECT_EQ(Run({GameDataFlag()}), 1);
  EXPECT_THAT(Log(), HasSubstr("Failed to launch module"));
  EXPECT_TRUE(Hooks().Has("OnDestroy"));
}

TEST_F(RunAppTest, ArgumentsReachTheFlagsAndEmptyOnesKeepTheirPlace) {
  // The test app names its first positional argument "first".
  EXPECT_EQ(Run({GameDataFlag(), "--log_level=debug", "", "second"}), 0);
  EXPECT_EQ(loom::cvar::GetFlagByName("log_level"), "debug");
  EXPECT_THAT(Plan().option_map, ElementsAre(std::pair(std::string("first"), std::string(""))));
}

TEST_F(RunAppTest, ClosingTheWindowTerminatesTheTitleAndEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this test again with a folder of its own (named by its process id);
  // the log goes where both processes look.
  log_file_ = std::filesystem::path(FWK_BINARY_DIR) / "test_tmp" / "window_close_run.log";
  std::filesystem::create_directories(log_file_.parent_path());
  std::filesystem::remove(log_file_);
  SetFlag("log_file", log_file_.string());
  EXPECT_EXIT(
      {
        loom::SetImmediateExit({});
        TestTitle().hold = true;
        Plan().arrange = [](TestApp& app) {
          // Once the game runs and rumbles a pad, the user closes the window.
          app.post_launch = [](TestApp& running) {
            loom::input::InputSystem& input = *running.runtime()->input_system();
            input.AddDriver(std::make_unique<StderrRumbleDriver>());
            loom::input::XInputVibration rumble;
            rumble.left_motor_speed = 0x8000;
            rumble.right_motor_speed = 0xFFFF;
            input.SetState(0, &rumble);
            running.app_context().CallInUIThreadDeferred(
                [&running] { running.window()->RequestClose(); });
          };
        };
        Run({GameDataFlag()});
        std::_Exit(3);  // not reached: the close ends the process
      },
      // The pad's motors are stopped before the process goes.
      ::testing::ExitedWithCode(0), "port 0 motors 32768 65535.*port 0 motors 0 0");
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("Window closing, shutting down..."));
  EXPECT_THAT(log, HasSubstr("Title terminated; hard-exiting process."));
  EXPECT_THAT(log, Not(HasSubstr("Execution complete")));
  std::filesystem::remove(log_file_);
}

// A save the player started keeps a closing title alive until it is written, and no longer than
// the exit's wait.
TEST_F(RunAppTest, ClosingTheWindowWaitsForASaveInFlight) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  log_file_ = std::filesystem::path(FWK_BINARY_DIR) / "test_tmp" / "save_wait_run.log";
  std::filesystem::create_directories(log_file_.parent_path());
  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends);
    std::filesystem::remove(log_file_);
    SetFlag("log_file", log_file_.string());
    const std::filesystem::path log_path = log_file_;
    EXPECT_EXIT(
        {
          loom::SetImmediateExit({});
          TestTitle().hold = true;
          Plan().arrange = [=](TestApp& app) {
            app.post_launch = [=](TestApp& running) {
              loom::system::SavesInFlight& saves = running.runtime()->saves_in_flight();
              saves.Begin();
              if (ends) {
                // The save ends once the close has begun waiting for it (the close only starts
                // waiting a moment after it says it is shutting down), and says so before the
                // process goes. The log is polled for the wait's line, for at most a second.
                std::thread([&running, &saves, log_path] {
                  while (!running.shutting_down()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
                  for (int i = 0; i < 200; ++i) {
                    const std::string text = ReadWholeFile(log_path);
                    if (text.find("waiting for 1 save(s)") != std::string::npos) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
                  std::fputs("save written\n", stderr);
                  saves.End();
                }).detach();
              }
              running.app_context().CallInUIThreadDeferred(
                  [&running] { running.window()->RequestClose(); });
            };
          };
          Run({GameDataFlag()});
          std::_Exit(3);  // not reached: the close ends the process
        },
        ::testing::ExitedWithCode(0), ends ? "save written" : "");
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("window close: waiting for 1 save(s) in flight"));
    EXPECT_THAT(log, HasSubstr(ends ? "window close: saves finished after"
                                    : "window close: gave up after 2000 ms with 1 save(s) "
                                      "still in flight"));
    EXPECT_THAT(log, HasSubstr("Title terminated; hard-exiting process."));
  }
  std::filesystem::remove(log_file_);
}

}  // namespace
}  // namespace fwk::test
