/*
 * Runs recording Lua screens and popups through the manager frame by frame and compares the order
 * of their callbacks, the state reached and the messages left in the queue. A screen goes through
 * kEnter, kTransitionIn and kRunning, then kTransitionOut and kLeave before the next one enters.
 * While a popup is active it takes the messages and the screen's Update is skipped. The timer and
 * frame-time tests call the step functions directly with chosen numbers, and the last test goes
 * through the Screen library from Lua.
 */
#include "game/script/screen_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "game/port/port_services.h"
#include "game/script/popup_layer.h"
#include "game/script/ui_lock.h"
#include "game/script/ui_system.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using fwk::test::CategoryCapture;
using testing::ScriptTest;

// Screens that record what the manager calls in the global `log`.
constexpr const char* kRecorder = R"(
log = log or ''
function Init() log = log .. 'Init;' end
function PostInit() log = log .. 'PostInit;' end
function Update(dt) log = log .. 'Update;' end
function Exit() log = log .. 'Exit;' end
function Message(name, pad, data) log = log .. name .. ';' end
)";

class ScreenFlowTest : public ScriptTest {
 protected:
  // The popup is updated after the screen, so a popup that closes towards a screen leaves the
  // manager in kTransitionOut until the next frame. The lock is held across both updates and
  // released when the helper returns.
  void Frame(float dt = 0.05f) {
    FrameTime().dt = dt;
    UILockGuard lock;
    Screens().Update();
    Popup().Update();
  }
  // Reads the log and empties it, so a check sees only the callbacks since the last one. The log
  // survives a change of screen because kRecorder keeps a `log` that already exists.
  std::string TakeLog() {
    const std::string log = GlobalText("log");
    Run("log = ''");
    return log;
  }
  // Ten frames bound the wait, so a screen stuck in kEnter fails the assertion instead of hanging.
  // The ASSERT leaves only this helper; the calling test goes on.
  void RunUntilRunning(const std::string& name) {
    Screens().SwitchScreen(name);
    for (int i = 0; i < 10 && Screens().state != ScreenState::kRunning; ++i) Frame();
    ASSERT_EQ(Screens().state, ScreenState::kRunning);
  }
};

TEST_F(ScreenFlowTest, AScreenEntersRunsAndLeavesInOrder) {
  Start({{"A.lua", kRecorder}, {"B.lua", kRecorder}});
  CategoryCapture capture("script", spdlog::level::info);
  Screens().SwitchScreen("A.lua");
  EXPECT_EQ(Screens().state, ScreenState::kTransitionIn) << "Init and the first step ran at once";
  EXPECT_EQ(TakeLog(), "Init;PostInit;");
  Frame();  // inTime 0: the timer must exceed it
  EXPECT_EQ(Screens().state, ScreenState::kRunning);
  Frame();
  // Two frames have passed but one Update is logged: the frame that reaches kRunning does not call
  // it yet.
  EXPECT_EQ(TakeLog(), "Update;");
  // SetNextScreen only requests the change. The first frame reaches kLeave without an Update; the
  // second calls Exit and enters B.lua at once, so the three callbacks share one frame.
  Screens().SetNextScreen("B.lua");
  Frame();
  EXPECT_EQ(Screens().state, ScreenState::kLeave);
  Frame();
  EXPECT_EQ(Screens().currentScreen, "B.lua");
  EXPECT_EQ(TakeLog(), "Exit;Init;PostInit;");
  bool logged = false;
  for (const std::string& line : capture.Texts())
    logged = logged || line == "screen running: A.lua";
  EXPECT_TRUE(logged);
}

TEST_F(ScreenFlowTest, SwitchScreenCallsNoExit) {
  Start({{"A.lua", kRecorder}, {"B.lua", kRecorder}});
  RunUntilRunning("A.lua");
  TakeLog();
  // Unlike SetNextScreen, this replaces the screen inside the call: B.lua's Init and PostInit are
  // logged without a frame in between.
  Screens().SwitchScreen("B.lua");
  EXPECT_EQ(TakeLog(), "Init;PostInit;");
}

TEST_F(ScreenFlowTest, TheQueueHolds64AndEmptiesEachRunningFrame) {
  // The Message defined last in the chunk replaces the recorder's, so messages are counted here
  // instead of logged.
  Start(
      {{"A.lua", std::string(kRecorder) + "count = 0\nfunction Message() count = count + 1 end"}});
  RunUntilRunning("A.lua");
  // One post more than the queue holds: the count stops at 64 and the script later receives 64.
  for (int i = 0; i < 65; ++i) Screens().PostMessage("BUTTON_UP", 0.0f, 0.0f);
  EXPECT_EQ(Screens().messageCount, 64u);
  Frame();
  EXPECT_EQ(Global("count"), 64.0);
  EXPECT_EQ(Screens().messageCount, 0u);
}

TEST_F(ScreenFlowTest, AMessagePostedByAHandlerArrivesInTheSameFrame) {
  Start({{"A.lua", std::string(kRecorder) +
                       "function Message(name, pad, data)\n"
                       "  log = log .. name .. ':' .. pad .. ':' .. data .. ';'\n"
                       "  if name == 'FIRST' then Post('SECOND') end\n"
                       "end"}});
  // The lambda captures nothing, so it converts to the plain function pointer Lua calls; it
  // reaches the manager through Screens().
  static constexpr Binding kPost[] = {{"Post", [](lua_State* state) {
                                         Screens().PostMessage(lua_tostring(state, 1), 0, 0);
                                         return 0;
                                       }}};
  RegisterBindings(L(), "T", kPost);
  Run("Post = T.Post");
  RunUntilRunning("A.lua");
  TakeLog();
  Screens().PostMessage("FIRST", 2.0f, 0.5f);
  Frame();
  // SECOND is queued while FIRST is being handled, and still arrives before Update: the queue is
  // read until it is empty, not just up to the count it had at the start.
  EXPECT_EQ(TakeLog(), "FIRST:2:0.5;SECOND:0:0;Update;");
}

TEST_F(ScreenFlowTest, FailuresStopWhereTheGameExpects) {
  Start({{"BadInit.lua", "tries = 0\nfunction Init() tries = tries + 1; error('no') end"},
         {"BadMessage.lua", std::string(kRecorder) +
                                "function Message(name) log = log .. name .. ';'\n"
                                "  if name == 'B' then error('bad') end end"}});
  CategoryCapture capture("script");
  Screens().SwitchScreen("BadInit.lua");
  // SwitchScreen makes the first try and the three frames one more each, hence 4 tries. The screen
  // stays in kEnter, yet the failure is logged once rather than per try.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Screens().state, ScreenState::kEnter);
  EXPECT_EQ(Global("tries"), 4.0);
  size_t lines = 0;
  for (const std::string& line : capture.Texts()) {
    lines += line.find("BadInit.lua: Init failed") != std::string::npos;
  }
  EXPECT_EQ(lines, 1u);
  // A failed call has to take its error value off the Lua stack, or the retries would pile values
  // up.
  EXPECT_EQ(lua_gettop(L()), 0);

  RunUntilRunning("BadMessage.lua");
  TakeLog();
  // B logs its name before it raises the error, so it appears in the log; C is behind it in the
  // queue and is dropped.
  for (const char* name : {"A", "B", "C"}) Screens().PostMessage(name, 0, 0);
  Frame();
  EXPECT_EQ(TakeLog(), "A;B;") << "the rest is dropped and Update does not run";
  EXPECT_EQ(Screens().messageCount, 0u);
  // The error path must release the UI lock as fully as the normal one does.
  EXPECT_EQ(UILock().recursion_count(), 0u);
}

TEST_F(ScreenFlowTest, RefusedPostsAreWarned) {
  CategoryCapture capture("script");
  // The longest name taken has 31 characters; one more is refused with 0.
  EXPECT_EQ(Screens().PostMessage(std::string(32, 'X'), 0, 0), 0);
  EXPECT_EQ(Screens().PostMessage(std::string(31, 'X'), 0, 0), 1);
  // Starts at -1 so that the 0 below can only come from the post. The join makes the plain
  // variable readable here without further locking.
  int32_t fromWorker = -1;
  std::thread([&] { fromWorker = Screens().PostMessage("LATE", 0, 0); }).join();
  EXPECT_EQ(fromWorker, 0);
  EXPECT_EQ(Screens().messageCount, 1u);
  EXPECT_EQ(capture.Lines().size(), 2u);
}

TEST_F(ScreenFlowTest, APopupTakesTheMessagesAndClosesTowardsAScreen) {
  // The popup's functions append to the same global log without creating it, so a screen with
  // kRecorder has to be loaded first.
  const std::string popup = R"(
function PopupInit() log = log .. 'PopupInit;' end
function PopupUpdate() log = log .. 'PopupUpdate;' end
function PopupExit() log = log .. 'PopupExit;' end
function PopupMessage(name) log = log .. 'Popup:' .. name .. ';' end
)";
  Start({{"A.lua", kRecorder}, {"B.lua", kRecorder}, {"Popups\\P.lua", popup}});
  RunUntilRunning("A.lua");
  TakeLog();
  Popup().SetScriptName("Popups\\P.lua");
  Popup().RunScript();
  Frame();
  EXPECT_EQ(Popup().state, 2u) << "inTime 0: running in the update PopupInit ran";
  EXPECT_EQ(TakeLog(), "PopupInit;") << "the popup owns the frame once it is named";
  Screens().PostMessage("BUTTON_NEXT", 0, 0);
  Frame();
  EXPECT_EQ(TakeLog(), "Popup:BUTTON_NEXT;PopupUpdate;") << "the screen's Update is skipped";
  // Naming a screen closes the popup in the next frame: PopupExit runs without another
  // PopupUpdate, and the name is handed to the manager, which has only begun to leave A.lua.
  Popup().SetPendingScript("B.lua");
  Frame();
  EXPECT_EQ(Popup().active, 0);
  EXPECT_EQ(Screens().state, ScreenState::kTransitionOut);
  EXPECT_EQ(Screens().nextScreen, "B.lua");
  EXPECT_EQ(TakeLog(), "PopupExit;");
}

// A screen or popup that turned input off gets it back from the next one entered.
TEST_F(ScreenFlowTest, EnteringAScreenOrAPopupTurnsInputOnAgain) {
  Start(
      {{"A.lua", kRecorder}, {"B.lua", kRecorder}, {"Popups\\P.lua", "function PopupInit() end"}});
  RunUntilRunning("A.lua");
  UI().inputEnabled = 0;
  Screens().SetNextScreen("B.lua");
  Frame();
  EXPECT_EQ(UI().inputEnabled, 0) << "the leaving screen keeps what it set";
  Frame();
  ASSERT_EQ(Screens().currentScreen, "B.lua");
  EXPECT_EQ(UI().inputEnabled, 1);

  // The screen does not change this time, so input can only come back through the popup's entry.
  UI().inputEnabled = 0;
  Popup().SetScriptName("Popups\\P.lua");
  Popup().RunScript();
  Frame();
  EXPECT_EQ(UI().inputEnabled, 1);
}

// The port's music hears of the popup when it opens and of the screen under it when it closes.
TEST_F(ScreenFlowTest, APopupsEndNamesTheScreenUnderItToTheMusic) {
  // Static because the hook lambda has no captures; cleared so a repeated run starts empty.
  static std::vector<std::string> noted;
  noted.clear();
  SetMusicPlayerHooks({.noteScreen = [](std::string_view name) { noted.emplace_back(name); }});
  Start({{"A.lua", kRecorder}, {"Popups\\P.lua", "function PopupInit() end"}});
  RunUntilRunning("A.lua");
  ASSERT_FALSE(noted.empty());
  EXPECT_EQ(noted.back(), "A.lua");
  // Drops what entering A.lua noted, so the final comparison holds just the popup's opening and
  // its end.
  noted.clear();
  Popup().SetScriptName("Popups\\P.lua");
  Popup().RunScript();
  Frame();
  Popup().SetPendingScript({});
  Frame();
  EXPECT_EQ(Popup().active, 0);
  EXPECT_EQ(noted, (std::vector<std::string>{"Popups\\P.lua", "A.lua"}));
  // The hooks are global and would otherwise still be called in later tests.
  SetMusicPlayerHooks({});
}

TEST_F(ScreenFlowTest, TheResultsScreenIsReachedByItsMessage) {
  Start({{"Ingame\\Hud.lua", std::string(kRecorder) + "function Message(name) if name == '" +
                                 md::Data().kResultsMessage +
                                 "' then Next('Ingame\\\\Results.lua') end end"},
         {"Ingame\\Results.lua", kRecorder}});
  static constexpr Binding kNext[] = {{"Next", [](lua_State* state) {
                                         Screens().SetNextScreen(lua_tostring(state, 1));
                                         return 0;
                                       }}};
  RegisterBindings(L(), "T", kNext);
  Run("Next = T.Next");
  RunUntilRunning("Ingame\\Hud.lua");
  Screens().PostMessage(md::Data().kResultsMessage, 0, 0);
  // One frame delivers the message, one reaches kLeave and one enters the results screen, so four
  // leave one to spare.
  for (int i = 0; i < 4 && Screens().currentScreen != "Ingame\\Results.lua"; ++i) Frame();
  EXPECT_EQ(Screens().currentScreen, "Ingame\\Results.lua");
}

// With a step of 0.5, 0.75 becomes 1.25 and passes the limit of 1. The default mode restarts at 0,
// mode 1 holds 1 and turns round, mode 2 holds 1 and keeps its direction, and mode 7 leaves 1.25.
// Downwards, 0.25 becomes -0.25 and is held at 0, where mode 1 turns up again. A limit of 0 means
// no limit.
TEST(TransitionTimer, StepsByModeAndDirection) {
  md::LoadSynthetic();
  FrameTime().dt = 0.5f;
  struct Case {
    const char* what;
    TransitionTimer start;
    float value;
    uint8_t direction;
  } cases[] = {
      {"unbounded grows", {.value = 3.0f, .limit = 0.0f, .direction = 1}, 3.5f, 1},
      {"restart past the limit", {.value = 0.75f, .limit = 1.0f, .direction = 1}, 0.0f, 1},
      {"reverse at the limit",
       {.value = 0.75f, .limit = 1.0f, .direction = 1, .endMode = 1},
       1.0f,
       0},
      {"stop at the limit", {.value = 0.75f, .limit = 1.0f, .direction = 1, .endMode = 2}, 1.0f, 1},
      {"turns up at 0", {.value = 0.25f, .limit = 1.0f, .direction = 0, .endMode = 1}, 0.0f, 1},
      {"stays down when stopped",
       {.value = 0.25f, .limit = 1.0f, .direction = 0, .endMode = 2},
       0.0f,
       0},
      {"other modes keep the value",
       {.value = 0.75f, .limit = 1.0f, .direction = 1, .endMode = 7},
       1.25f,
       1},
  };
  for (const Case& c : cases) {
    TransitionTimer timer = c.start;
    StepTransitionTimer(timer);
    EXPECT_FLOAT_EQ(timer.value, c.value) << c.what;
    EXPECT_EQ(timer.direction, c.direction) << c.what;
  }
}

TEST(UIFrameTime, TicksBecomeCappedSeconds) {
  // No fixture is used here, so the test loads the module data that holds the cap and the scale
  // itself.
  md::LoadSynthetic();
  UIFrameTime time;
  UpdateUIFrameTime(time, 1000);
  EXPECT_FLOAT_EQ(time.dt, md::Data().kUIFrameTimeMax) << "the first frame is capped";
  // The capped call still stored 1000 as the previous count, so this frame measures 16 ticks.
  UpdateUIFrameTime(time, 1016);
  EXPECT_FLOAT_EQ(time.dt, 16 * md::Data().kUIFrameTimeScale);
  // The difference is taken in unsigned 32 bits: 0x10 minus 0xFFFFFFF0 wraps to 0x20, which is 32
  // ticks.
  time.previous = 0xFFFFFFF0u;
  UpdateUIFrameTime(time, 0x10);
  EXPECT_FLOAT_EQ(time.dt, 32 * md::Data().kUIFrameTimeScale) << "a wrapped counter";
}

// A frame longer than the cap counts what the song's music moved in it where that is more, never
// more than the frame's own time, so a song's screens keep pace with its music on a machine that
// draws a frame a second; a frame within the cap counts its own time whatever the music did.
TEST(UIFrameTime, AFrameOverTheCapCountsWhatTheMusicMoved) {
  md::LoadSynthetic();
  const float cap = md::Data().kUIFrameTimeMax;
  struct Case {
    const char* what;
    uint32_t ticks;
    float musicAdvance;
    float dt;
  };
  // Over the cap, the result is the music's advance held between the cap and the frame's own time:
  // 1000 ticks are 1 second, so 2.5 is cut to 1.0 and 0.05 is raised to the cap. At 16 ticks the
  // advance of 0.5 is ignored.
  const Case cases[] = {
      {"a slow frame, the music on", 1000, 0.98f, 0.98f},
      {"a slow frame, the music further than the frame", 1000, 2.5f, 1.0f},
      {"a slow frame, the music not moving", 1000, 0.0f, cap},
      {"a slow frame, the music slower than the cap", 1000, 0.05f, cap},
      {"a frame within the cap", 16, 0.5f, 0.016f},
  };
  for (const Case& c : cases) {
    UIFrameTime time;
    time.previous = 5000;
    UpdateUIFrameTime(time, 5000 + c.ticks, c.musicAdvance);
    EXPECT_FLOAT_EQ(time.dt, c.dt) << c.what;
  }
}

}  // namespace
}  // namespace game

namespace game {
namespace {

using ScreenLibraryTest = testing::ScriptTest;

TEST_F(ScreenLibraryTest, ChecksItsArguments) {
  Start({{"A.lua", "function Init() end function PostInit() end"},
         {"Popups\\P.lua", "function PopupInit() end"}});
  // The cases run in order on one state and build on each other: the 0.5 set by the third stays
  // through the rest, and the popup opened by the fifth is what the sixth fails to close. The
  // refused calls leave the earlier values in place.
  struct Case {
    const char* code;
    const char* screen;
    float inTime;
    uint8_t popupActive;
  } cases[] = {
      {"Screen.SetNextScreen(5)", "", 0.0f, 0},
      {"Screen.SetTimers(1)", "", 0.0f, 0},
      {"Screen.SetTimers(0.5, 0.25)", "", 0.5f, 0},
      {"Screen.SwitchScreen('A.lua')", "A.lua", 0.5f, 0},
      {"Screen.ShowPopup('Popups\\\\P.lua')", "A.lua", 0.5f, 1},
      {"Screen.ClosePopup(true)", "A.lua", 0.5f, 1},
  };
  for (const Case& c : cases) {
    Run(c.code);
    EXPECT_EQ(Screens().currentScreen, c.screen) << c.code;
    EXPECT_EQ(Screens().inTime, c.inTime) << c.code;
    EXPECT_EQ(Popup().active, c.popupActive) << c.code;
  }
  EXPECT_EQ(Popup().state, 0u) << "a boolean does not close the popup";
  // No frame runs in this test, so closing shows at once as a change of the popup's state.
  Run("Screen.ClosePopup()");
  EXPECT_EQ(Popup().state, 3u);
  Run("current = Screen.GetCurrentScreen()");
  EXPECT_EQ(GlobalText("current"), "A.lua");
}

}  // namespace
}  // namespace game
