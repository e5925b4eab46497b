// The Game library's content scan, system screens and player settings, driven from Lua.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <string>

#include "game/flow/game_instance.h"
#include "game/foundation/game_files.h"
#include "game/foundation/host_game_files.h"
#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "game/online/song_content.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/script/ui_lock.h"
#include "game/ui/leaderboard_element.h"
#include "game/ui/string_table.h"
#include "game/ui/ui_element_manager.h"
#include "runtime/cpu/ppc_context.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xevent.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

loom::kernel::object_ref<loom::kernel::XEvent> g_scanGate;

// A scan that runs until the test opens the gate.
void GatedScan(loom::cpu::PPCContext& ctx, uint8_t*) {
  loom::kernel::WaitForSingleObject(g_scanGate.get(), loom::kernel::kInfinite);
  ctx.r3 = 1;
}

void RealScan(loom::cpu::PPCContext& ctx, uint8_t*) {
  ctx.r3 = ContentJob(static_cast<uint32_t>(ctx.r3));
}

class SystemBindingsTest : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ElementManager().screenLayer.Reset();
    OptionsMenu() = OptionsMenuState{};
    for (PlayerRecord& record : PlayerRecords()) record.Reset();
    ProfileJobState().activePlayer = 0;
    g_scanGate = loom::kernel::CreateEvent(true, false);
    Start({});
  }
  void TearDown() override {
    SetPromptLabelHooks({});
    loom::kernel::SetEvent(g_scanGate.get());
    BackgroundJob& job = Game().initJob;
    if (job.thread() != nullptr) {
      loom::kernel::WaitForSingleObject(job.thread(), loom::kernel::kInfinite);
    }
    job.Poll();
    ElementManager().screenLayer.Reset();
  }
  void UseScan(loom::cpu::PPCFunc* scan) {
    const loom::cpu::PPCFuncMapping table[] = {{kContentJobAddress, scan}, {0, nullptr}};
    ASSERT_EQ(kernel_.function_table().Register(table), loom::status::kSuccess);
    kernel_.MakeCurrent();
  }
  // How many CONTENT_SCAN_DONE messages are queued; the queue is emptied.
  uint32_t TakeScanDone() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < Screens().messageCount; ++i) {
      n += Screens().messages[i].Name() == md::Data().kMessageContentScanDone ? 1 : 0;
    }
    Screens().messageCount = 0;
    return n;
  }

  loom::kernel::KernelState kernel_;
};

TEST_F(SystemBindingsTest, TheContentScanReportsItsEndOnceAPoll) {
  UseScan(&GatedScan);
  // Before any scan: not running, and the message at once.
  Run("r = Game.PollContentScan()");
  EXPECT_EQ(GlobalText("r"), "");
  EXPECT_EQ(Global("r"), 0.0);
  Run("r = tostring(Game.PollContentScan())");
  EXPECT_EQ(GlobalText("r"), "false");
  EXPECT_EQ(TakeScanDone(), 2u);

  // Two starts in one frame: the second is refused and reports the end straight away.
  Run("a = tostring(Game.StartContentScan()) b = tostring(Game.StartContentScan())");
  EXPECT_EQ(GlobalText("a"), "true");
  EXPECT_EQ(GlobalText("b"), "false");
  EXPECT_EQ(TakeScanDone(), 1u);
  // While it runs: true and no message.
  Run("r = tostring(Game.PollContentScan())");
  EXPECT_EQ(GlobalText("r"), "true");
  EXPECT_EQ(TakeScanDone(), 0u);

  loom::kernel::SetEvent(g_scanGate.get());
  loom::kernel::WaitForSingleObject(Game().initJob.thread(), loom::kernel::kInfinite);
  ASSERT_EQ(Game().initJob.state(), BackgroundJob::kFinished);
  // The first poll after the end posts the message once and frees the job for the next scan.
  Run("r = tostring(Game.PollContentScan())");
  EXPECT_EQ(GlobalText("r"), "false");
  EXPECT_EQ(TakeScanDone(), 1u);
  EXPECT_EQ(Game().initJob.state(), BackgroundJob::kIdle);
  Run("a = tostring(Game.StartContentScan())");
  EXPECT_EQ(GlobalText("a"), "true");
}

// The real scan empties and reloads the string table and UIText on the job thread, under the UI
// lock, while the main thread runs screen frames whose script reads UIText; between frames the
// loop polls the scan from Lua under the lock too, as the game's own screens do.
TEST_F(SystemBindingsTest, AScanReloadsTheStringTableWhileScreensRun) {
  namespace fs = std::filesystem;
  loom::filesystem::DeviceTable devices(
      loom::filesystem::PathConfig{.game_data_root = fs::path(FWK_GAMEDATA_DIR) / "assets",
                                   .user_data_root = {},
                                   .update_data_root = {},
                                   .cache_root = {},
                                   .metadata_root = {},
                                   .config_file = {}});
  HostGameFiles files(devices);
  SetGameFiles(&files);
  Strings().Load(L());
  Start({{"Main\\Reader.lua",
          "n = 0 function Update() for k, v in pairs(UIText or {}) do n = n + v end end"}});
  Strings().Load(L());
  UseScan(&RealScan);
  Screens().SwitchScreen("Main\\Reader.lua");
  {
    UILockGuard lock;
    Run("started = tostring(Game.StartContentScan())");
    ASSERT_EQ(GlobalText("started"), "true");
  }
  int frames = 0;
  for (;;) {
    UI().Frame();
    ++frames;
    bool running = false;
    {
      UILockGuard lock;
      Run("running = Game.PollContentScan()");
      lua_getglobal(L(), "running");
      running = lua_toboolean(L(), -1) != 0;
      lua_pop(L(), 1);
    }
    if (!running) break;
  }
  EXPECT_GE(frames, 1);
  Run("ids = 0 for k, v in pairs(UIText) do ids = ids + 1 end");
  EXPECT_GT(Global("ids"), 0.0) << "the table is whole again after the scan";
  SetGameFiles(nullptr);
}

TEST_F(SystemBindingsTest, GamerCardsOnlyForAShownLineOfAReadyBoard) {
  fwk::test::CategoryCapture kernel("kernel", spdlog::level::info);
  Run("text = Buttons.AddButton({ type = 1 })");
  auto* board = new LeaderboardElement();
  board->id = ElementManager().ActiveLayer().nextId++;
  ElementManager().ActiveLayer().Append(board);
  board->rows.resize(2);
  board->rows[0].xuid = 0x1111;
  board->rows[1].xuid = 0x2222;
  board->pairs.PushBack({1, 7});  // the first shown line is row 1
  board->pairs.PushBack({0, 9});
  const std::string id = std::to_string(board->id);
  struct Case {
    const char* name;
    std::string call;
    LeaderboardState state;
    const char* shown;
  } cases[] = {
      {"a text element", "Game.ShowGamerCard(text, 0, 0)", LeaderboardState::kReady, nullptr},
      {"a board not ready", "Game.ShowGamerCard(" + id + ", 0, 0)", LeaderboardState::kReading,
       nullptr},
      {"an entry past the count", "Game.ShowGamerCard(" + id + ", 0, 2)", LeaderboardState::kReady,
       nullptr},
      {"a string id", "Game.ShowGamerCard('" + id + "', 0, 0)", LeaderboardState::kReady, nullptr},
      {"the first line", "Game.ShowGamerCard(" + id + ", 1, 0)", LeaderboardState::kReady,
       "Gamer card asked for by user 1: XUID 0000000000002222"},
      {"the second line", "Game.ShowGamerCard(" + id + ", 0, 1)", LeaderboardState::kReady,
       "Gamer card asked for by user 0: XUID 0000000000001111"},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board->state = c.state;
    Run(c.call);
    const auto texts = kernel.Texts();
    if (c.shown == nullptr) {
      EXPECT_EQ(texts.size(), seen);
    } else {
      ASSERT_EQ(texts.size(), seen + 1);
      EXPECT_EQ(texts.back(), c.shown);
    }
    seen = texts.size();
  }
}

TEST_F(SystemBindingsTest, AchievementsForASignedInUserElseTheSignInPanel) {
  fwk::test::CategoryCapture kernel("kernel", spdlog::level::info);
  Run("Game.ShowAchievements(1)");
  ASSERT_EQ(kernel.Texts().size(), 1u);
  EXPECT_NE(kernel.Texts()[0].find("Sign-in panel asked for (1 panes"), std::string::npos);
  Run("Game.ShowAchievements('0')");
  EXPECT_EQ(kernel.Texts().size(), 1u);
}

TEST_F(SystemBindingsTest, ElementValueIsASpinnersPadWord) {
  Run("any = Buttons.AddButton({ type = 6 }) two = Buttons.AddButton({ type = 6, player = 2 })"
      " text = Buttons.AddButton({ type = 1 })"
      " a = Game.GetElementValue(any) b = Game.GetElementValue(two)"
      " c = select('#', Game.GetElementValue(text)) d = select('#', Game.GetElementValue(99))");
  EXPECT_EQ(Global("a"), 4294967296.0);
  EXPECT_EQ(Global("b"), 2.0);
  EXPECT_EQ(Global("c"), 0.0) << "no result for another element type";
  EXPECT_EQ(Global("d"), 0.0);
}

TEST_F(SystemBindingsTest, SettingsRoundTripThroughTheVolumeScales) {
  const auto& md = md::Data();
  const float v = 37.3f;
  Run("Game.SetPlayerSettings({ label_mode = 2, sound_volume = 37.3, music_volume = 37.3,"
      " extra_option = 5 }, 1)"
      " t = Game.GetPlayerSettings(1) sv = t.sound_volume mv = t.music_volume"
      " lm = t.label_mode eo = t.extra_option");
  const float stored = md.kVolumeStoreScale * v;
  EXPECT_EQ(PlayerRecords()[1].save.soundVolume, stored);
  EXPECT_EQ(static_cast<float>(Global("sv")), md.kVolumeDisplayScale * stored);
  EXPECT_EQ(static_cast<float>(Global("mv")), md.kVolumeDisplayScale * (v * md.kVolumeStoreScale));
  EXPECT_EQ(Global("lm"), 2.0);
  EXPECT_EQ(Global("eo"), 5.0);
  EXPECT_EQ(PlayerRecords()[1].save.promptLabelMode, 2u);
  EXPECT_EQ(PlayerRecords()[1].save.spare, 5u);

  // Without a player the settings are player 0's; a missing field stores 0.
  Run("Game.SetPlayerSettings({ label_mode = 3 })");
  EXPECT_EQ(PlayerRecords()[0].save.promptLabelMode, 3u);
  EXPECT_EQ(PlayerRecords()[0].save.soundVolume, 0.0f);

  // Players other than 0 and 1 change nothing and get nothing.
  const ProfileSave before = PlayerRecords()[1].save;
  for (const char* call :
       {"r = Game.GetPlayerSettings(2)", "r = Game.GetPlayerSettings('1')",
        "r = Game.SetPlayerSettings({ label_mode = 0 }, 2)",
        "r = Game.SetPlayerSettings({ label_mode = 0 }, -1)", "r = Game.ResetPlayerSettings(2)",
        "r = Game.ResetPlayerRecord('x')", "r = Game.SetInitialHelpScreen(0)"}) {
    SCOPED_TRACE(call);
    Run(std::string("r = 1 ") + call + " rt = type(r)");
    EXPECT_EQ(GlobalText("rt"), "nil");
    EXPECT_EQ(PlayerRecords()[1].save.promptLabelMode, before.promptLabelMode);
  }
  EXPECT_EQ(PlayerRecords()[0].save.initialHelp, 1);
}

TEST_F(SystemBindingsTest, ResetsAndTheFirstTimeFlag) {
  const auto& md = md::Data();
  PlayerRecord& one = PlayerRecords()[1];
  ProfileJobState().activePlayer = 1;
  Run("Game.SetInitialHelpScreen(false) a = tostring(Game.GetInitialHelpScreen())");
  EXPECT_EQ(one.save.initialHelp, 0);
  EXPECT_EQ(PlayerRecords()[0].save.initialHelp, 1) << "the active record only";
  EXPECT_EQ(GlobalText("a"), "false");
  one.newBest = 1;
  one.save.promptLabelMode = 2;
  one.save.soundVolume = 0.25f;
  Run("Game.ResetPlayerSettings(1) b = tostring(Game.IsNewBestScore())");
  EXPECT_EQ(one.save.soundVolume, md.kDefaultVolume);
  EXPECT_EQ(one.save.musicVolume, md.kDefaultVolume);
  EXPECT_EQ(one.save.promptLabelMode, 1u);
  EXPECT_EQ(one.save.initialHelp, 0) << "settings only";
  EXPECT_EQ(GlobalText("b"), "true");
  Run("Game.ResetPlayerRecord(1)");
  EXPECT_EQ(one.save.initialHelp, 1);

  // On the options page the label row follows the player asked about.
  ResetOptionsMenuForScript("Options\\Options.lua");
  Run("Game.GetPlayerSettings(1) Game.GetPlayerSettings(2)");
  EXPECT_EQ(OptionsMenu().editedPlayer, 1);
  ResetOptionsMenuForScript("Main\\MainMenu.lua");
  Run("Game.GetPlayerSettings(0)");
  EXPECT_EQ(OptionsMenu().editedPlayer, 1);
}

// The options page's script reads the label mode in use, the automatic choice included, and its
// label row then edits the player it asked about.
TEST_F(SystemBindingsTest, TheLabelSettingReadIsTheModeInUse) {
  static std::array<uint32_t, 2> modes;
  modes = {1, 2};
  SetPromptLabelHooks(
      {.getMode = [](int32_t player) { return modes[player == 1 ? 1 : 0]; }, .setMode = nullptr});
  for (PlayerRecord& record : PlayerRecords()) record.save.promptLabelMode = 0;
  ResetOptionsMenuForScript("Options\\Options.lua");
  Run("a = Game.GetPlayerSettings(1).label_mode");
  EXPECT_EQ(Global("a"), 2.0);
  EXPECT_EQ(PlayerRecords()[1].save.promptLabelMode, 2u);
  EXPECT_EQ(PlayerRecords()[0].save.promptLabelMode, 0u) << "only the player asked about";
  EXPECT_EQ(OptionsMenu().editedPlayer, 1);

  // Off the page the mode is still the one in use; the page's player stays.
  ResetOptionsMenuForScript("Main\\MainMenu.lua");
  Run("b = Game.GetPlayerSettings(0).label_mode");
  EXPECT_EQ(Global("b"), 1.0);
  EXPECT_EQ(OptionsMenu().editedPlayer, 1);

  // A player other than 0 and 1 is refused before anything is asked or changed.
  ResetOptionsMenuForScript("Options\\Options.lua");
  modes = {0, 0};
  Run("Game.GetPlayerSettings(5)");
  EXPECT_EQ(PlayerRecords()[0].save.promptLabelMode, 1u);
  EXPECT_EQ(OptionsMenu().editedPlayer, 1);

  // Without the port the record's own setting is what is read.
  SetPromptLabelHooks({});
  Run("c = Game.GetPlayerSettings(0).label_mode");
  EXPECT_EQ(Global("c"), 1.0);
}

}  // namespace
}  // namespace game
