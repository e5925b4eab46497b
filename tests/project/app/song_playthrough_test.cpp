// A song played to its results by the real executable, headless: the walk goes from the title
// to the song list, starts the shortest song of the disc's group (or of a song pack) and either
// presses every event of its chart on its beat or presses nothing, and the test reads the game's
// own "Song results" line. Two runs on one portable folder show the best score kept across a
// restart: the first run's result goes up to the local leaderboards, and the second reads it back
// as the song's best; the player's profile, saved after the results and loaded at sign-in, keeps
// the song's best grade the same way.
//
// The pads are paced by rendered frames, and the runs but one go on the fixed frame step
// (GameRunArguments): the game's clocks move a tenth of a second a presented frame and the music
// the same whole number of audio passes, however slowly a sanitiser build on a software rasteriser
// under load draws them, so a press made at a music time reaches the game at the same song time on
// every machine. A press reaches the game a frame after the walk made it, the game judges it at the
// clock of the frame before, and the shell must still be in flight in the frame that reads it. The
// case's copy of the data carries the same chart with a window of 4 s (2 s either side of each hit;
// the four lanes take turns, so no two shells of a lane are open at once): the game judges as it
// always does. A hit is perfect when the frame clocks around its judgement enclose the hit time or
// miss it by less than an eighth of a second, so each press is made a tenth of a second after its
// hit: the frame that makes it is the first whose clock has passed that time, and the one before it
// lies at most that much past the hit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/gameplay/chart.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/tab_table.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "game/ui/display_text.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/online/stats_store.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/golden_image.h"
#include "tests/support/temp_folder.h"
#include "tools/common/synthetic_charts.h"
#include "tools/common/synthetic_songs.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kWideWindow = 4.0;
// A walk's budget: the title and main menu, then each song from the menu to its results and back.
constexpr uint32_t kTitleBudget = 1000;
constexpr uint32_t kSongBudget = 3000;
constexpr uint32_t kPressAfterHitMs = 100;
// The wall-clock walk's budget: about twice its frames (the song takes fewer frames than on the
// fixed step, its count-in and play a frame a second or so).
constexpr uint32_t kWallClockBudget = 1000;

// What every hit of the played song on its beat scores on the fixed frame step, and the meter
// it ends with (as logged).
constexpr long long kKnownScore = 37615;
constexpr double kKnownMeter = 88.35695;

// The song list's third entry, the disc's shortest song: 12 s of music, a hit a second.
const tools::SyntheticSong& PlayedSong() { return tools::kSyntheticSongs[2]; }
// The song list's first entry, the disc's longest song: played with no press on its own chart
// (whose window is the game's), its meter runs out before its end and the player fails it.
const tools::SyntheticSong& FailedSong() { return tools::kSyntheticSongs[0]; }
// The shortest song of the packs: group 4, the catalogue's third group (the groups go by id).
const tools::SyntheticSong& PackSong() { return tools::kSyntheticSongs[4]; }

// Its place in the song list, which lists the groups in catalogue order (by id) and each group's
// songs in load order; without the packs installed only the disc's group is listed.
int ListPosition(const tools::SyntheticSong& song, bool packsInstalled) {
  int position = 0;
  for (const tools::SyntheticSong& s : tools::kSyntheticSongs) {
    if (&s == &song) continue;
    const bool listed = packsInstalled || s.groupId == 0;
    const bool before = s.groupId < song.groupId || (s.groupId == song.groupId && &s < &song);
    if (listed && before) ++position;
  }
  return position;
}

struct LanePress {
  uint32_t musicMs;
  const char* button;
};

// The lane presses of a chart as the game reads it: each row's hit time and the pad button of
// its lane (lane bits 1, 2, 4, 8 are A, B, X, Y).
std::vector<LanePress> LanePresses(const std::string& chartText) {
  game::md::LoadSynthetic();
  auto text = std::make_unique<char[]>(chartText.size() + 1);
  std::copy(chartText.begin(), chartText.end(), text.get());
  text[chartText.size()] = '\0';
  game::TabTable table;
  EXPECT_TRUE(table.Parse(std::move(text), static_cast<uint32_t>(chartText.size()), "chart"));
  game::ChartTuning tuning;
  game::ReadChartHeader(table, tuning, "chart");
  std::vector<LanePress> presses;
  for (int32_t r = game::kFirstChartRow; r < table.rows; ++r) {
    game::ChartRow row;
    if (!game::ReadChartRow(table, r, tuning, true, row)) continue;
    const char* button = nullptr;
    switch (game::LaneMaskOfCode(row.laneCode)) {
      case 1:
        button = "A";
        break;
      case 2:
        button = "B";
        break;
      case 4:
        button = "X";
        break;
      case 8:
        button = "Y";
        break;
      default:
        ADD_FAILURE() << "row " << r << " has no single lane";
        continue;
    }
    presses.push_back({static_cast<uint32_t>(std::lround(row.hitTime * 1000.0f)), button});
  }
  return presses;
}

// One song from the main menu: the one-player game, the song, then the presses, the results (with
// the steps `atResults` once they show) and back to the main menu.
// `stall`: steps from the count-in to the results (the stall step), none when empty.
std::string SongSteps(const tools::SyntheticSong& song, bool packsInstalled,
                      const std::vector<LanePress>& presses, const std::string& atResults,
                      const std::string& stall = "",
                      const std::string& backToMenu = "wait Main\\MainMenu.lua\n") {
  std::string walk =
      "wait Main\\MainMenu.lua\npress A\n"
      "wait Main\\SpChooseGameType.lua\npress A\n"
      "wait Main\\ChooseSong.lua\n";
  for (int i = 0; i < ListPosition(song, packsInstalled); ++i) walk += "press DOWN\n";
  walk += "press A\nwait Ingame\\GetReady.lua\n" + stall;
  for (const LanePress& press : presses) {
    walk +=
        "at " + std::to_string(press.musicMs + kPressAfterHitMs) + " press " + press.button + "\n";
  }
  walk += "wait Ingame\\Results.lua\n" + std::string(stall.empty() ? "" : "stall 0 every 1\n") +
          atResults + "press A\n" + backToMenu;
  return walk;
}

struct SongResult {
  int grade = -1;
  double hitPercent = -1.0;
  long long score = -1;
  double meter = -1.0;
  std::string achievements;
  std::string cleared;
  std::string progressBit;
  long long bestScore = -1;
  bool newBest = false;
};

std::optional<SongResult> FindSongResult(const std::string& log, const tools::SyntheticSong& song) {
  const std::regex line(
      "Song results: '" + std::string(song.baseName) +
      "' level 0: grade (-?\\d+) \\(average [^)]*\\), player 0: hits ([0-9.]+)%, "
      "score (-?\\d+), meter ([0-9.]+), winner -?\\d+, achievements (0x[0-9a-f]+), "
      "cleared (\\w+), progress bit (\\w+), best score (\\d+)( \\(new best\\))?");
  std::smatch m;
  if (!std::regex_search(log, m, line)) return std::nullopt;
  SongResult r;
  r.grade = std::stoi(m[1]);
  r.hitPercent = std::stod(m[2]);
  r.score = std::stoll(m[3]);
  r.meter = std::stod(m[4]);
  r.achievements = m[5];
  r.cleared = m[6];
  r.progressBit = m[7];
  r.bestScore = std::stoll(m[8]);
  r.newBest = m[9].matched;
  return r;
}

// Sets an environment variable only where it differs, so runs started side by side with the same
// environment never write it while another reads it.
void SetEnvironment(const char* name, const char* value) {
  const char* current = std::getenv(name);
  if (current == nullptr || std::string_view(current) != value) setenv(name, value, 1);
}

// The "Song results" line of a run's log without its time and thread, or nothing.
std::string SongResultsLine(const std::string& log) {
  const size_t at = log.find("Song results: ");
  if (at == std::string::npos) return {};
  return log.substr(at, log.find('\n', at) - at);
}

// What a results line of the log says of each player (hits share and score) and the winner.
struct PlayerResults {
  std::vector<std::pair<double, long long>> players;  // hits %, score
  int winner = -2;
  int grade = -1;
  bool newBest = false;
};

PlayerResults ReadPlayerResults(const std::string& line) {
  PlayerResults r;
  const std::regex player("player \\d: hits ([0-9.]+)%, score (-?\\d+)");
  for (std::sregex_iterator it(line.begin(), line.end(), player), end; it != end; ++it) {
    r.players.emplace_back(std::stod((*it)[1]), std::stoll((*it)[2]));
  }
  std::smatch m;
  if (std::regex_search(line, m, std::regex("winner (-?\\d+)"))) r.winner = std::stoi(m[1]);
  if (std::regex_search(line, m, std::regex("grade (-?\\d+)"))) r.grade = std::stoi(m[1]);
  r.newBest = line.find("(new best)") != std::string::npos;
  return r;
}

// The text shown on the row of `label` in the column starting at interface x `column`, or
// nothing.
std::optional<std::string> ShownAt(const std::vector<ShownText>& texts, const std::string& label,
                                   uint32_t column) {
  const auto row = std::find_if(texts.begin(), texts.end(),
                                [&](const ShownText& text) { return text.text == label; });
  if (row == texts.end()) return std::nullopt;
  for (const ShownText& text : texts) {
    if (text.box.y0 == row->box.y0 && text.box.x0 + 4 >= column && text.box.x0 < column + 20) {
      return text.text;
    }
  }
  return std::nullopt;
}

// Player one's profile save block as the last run left it in the folder's user data, or nothing.
std::optional<std::string> StoredProfileSave(const fs::path& folder) {
  const fs::path file =
      folder / "resources" / "userdata" / "4E4D2017" / "profile" / "User" / "63E83FFF";
  if (!fs::is_regular_file(file)) return std::nullopt;
  return test::ReadWholeFile(file);
}

// The best grade a save block holds for a song at level 0 (0xFF: none).
int StoredBestGrade(const std::string& save, const tools::SyntheticSong& song) {
  constexpr size_t kGradesAt = 20;
  return static_cast<unsigned char>(save.at(kGradesAt + static_cast<size_t>(song.id) * 3));
}

class FlarewickWalkSongTest : public ::testing::Test {
 protected:
  struct Play {
    const tools::SyntheticSong* song;
    bool pressEveryEvent;
    std::string stall = "";  // a stall step for the song's play, or none
    bool ownChart = false;   // the data's own chart, not the wide one (only without presses)
  };

  // Lays out the portable folder once; with the packs, their content goes into its user data.
  void MakeFolder(bool withPacks) {
    program_ = MakePortableFolder(folder_.path(), true);
    packsInstalled_ = withPacks;
    if (withPacks) {
      const fs::path user = folder_.path() / "resources" / "userdata";
      fs::create_directories(user);
      fs::copy(fs::path(FWK_GAMEDATA_DIR) / "content", user, fs::copy_options::recursive);
    }
  }

  // The song's chart in the copy of the data in `folder` (by default the fixture's), with the
  // wide window; its presses.
  std::vector<LanePress> WideChart(const tools::SyntheticSong& song, const fs::path& folder = {}) {
    const fs::path root = folder.empty() ? folder_.path() : folder;
    game::md::LoadSynthetic();
    const std::string chart =
        tools::SyntheticChartText(std::string(tools::SyntheticSongFilePart(song)), kWideWindow,
                                  headerOnly_ ? std::vector<tools::SyntheticChartRow>{}
                                              : tools::SyntheticPlainRows(song.lastHitSeconds));
    const tools::SyntheticSongGroup& group = tools::SyntheticGroupOf(song);
    const fs::path groupFolder =
        song.groupId == 0
            ? root / "resources" / std::string(tools::kSyntheticDiscHostFolder)
            : root / "resources" / "userdata" /
                  fs::path(std::string(group.hostFolder)).lexically_relative("content");
    const fs::path chartFile = groupFolder / tools::SyntheticChartFile(song, 0);
    EXPECT_TRUE(fs::exists(chartFile)) << chartFile;
    std::ofstream(chartFile, std::ios::binary) << chart;
    return LanePresses(chart);
  }

  // The walk playing the songs in turn from the title, then the steps `after` from the main menu.
  // With a `resultsFrame`, the walk writes the last song's results once they have settled.
  // `backToMenu` are the steps after the results have been left (by default: until the main menu
  // runs with no popup over it). The charts are written into `folder` (by default the fixture's).
  std::string WalkSteps(const std::vector<Play>& plays, const std::string& after = "",
                        const fs::path& resultsFrame = {},
                        const std::string& backToMenu = "wait Main\\MainMenu.lua\n",
                        const fs::path& folder = {}) {
    std::string steps = "budget " + std::to_string(kTitleBudget + kSongBudget * plays.size()) +
                        "\nwait Main\\TitleScreen.lua\npress START\n";
    for (const Play& play : plays) {
      const std::vector<LanePress> presses =
          play.ownChart ? std::vector<LanePress>{} : WideChart(*play.song, folder);
      EXPECT_TRUE(play.ownChart ||
                  presses.size() ==
                      (headerOnly_ ? 0 : static_cast<size_t>(play.song->lastHitSeconds) - 1))
          << "a hit a second from 2 s to the last hit";
      const std::string atResults = !resultsFrame.empty() && &play == &plays.back()
                                        ? "idle 30\ndump " + resultsFrame.string() + "\n"
                                        : "";
      steps += SongSteps(*play.song, packsInstalled_,
                         play.pressEveryEvent ? presses : std::vector<LanePress>{}, atResults,
                         play.stall, backToMenu);
    }
    return steps + after + "quit\n";
  }

  // One run of the executable in `folder` (a portable folder whose program is `program`) walking
  // `steps`, with the further `arguments`; the run's log. It draws on an offscreen window where
  // the walk dumps frames.
  static std::string RunWalk(const fs::path& folder, const fs::path& program,
                             const std::string& steps,
                             const std::vector<std::string>& arguments = {}) {
    const fs::path walk = folder / "walk.txt";
    std::ofstream(walk) << steps;
    const bool dumps = steps.find("\ndump ") != std::string::npos;
    SetEnvironment("SDL_VIDEODRIVER", dumps ? "offscreen" : "dummy");
    SetEnvironment("SDL_AUDIODRIVER", "dummy");
    const fs::path log = folder / "flarewick.log";
    std::vector<std::string> run = {"--log_file=" + log.string(), "--ui_walk=" + walk.string()};
    run.insert(run.end(), arguments.begin(), arguments.end());
    const int status = RunProgram(program, run, folder / "output.txt");
    const std::string text = test::ReadWholeFile(log);
    EXPECT_EQ(status, 0) << text;
    EXPECT_THAT(text, HasSubstr("screen running: Ingame\\Results.lua"));
    EXPECT_THAT(text, HasSubstr("ui_walk finished"));
    EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
    return text;
  }

  // One run of the executable on the fixture's folder playing the songs in turn (WalkSteps); the
  // run's log.
  std::string Run(const std::vector<Play>& plays, const std::string& after = "",
                  const fs::path& resultsFrame = {},
                  const std::string& backToMenu = "wait Main\\MainMenu.lua\n") {
    return RunWalk(
        folder_.path(), program_, WalkSteps(plays, after, resultsFrame, backToMenu),
        readsPixels_ ? std::vector<std::string>{kFullVideoMode} : std::vector<std::string>{});
  }

  // Plays the disc's shortest song in a fresh folder, with or without its presses.
  std::string PlaySong(bool pressEveryEvent, const fs::path& resultsFrame = {}) {
    MakeFolder(false);
    return Run({{&PlayedSong(), pressEveryEvent, ""}}, "", resultsFrame);
  }

  test::TempFolder folder_;
  fs::path program_;
  bool packsInstalled_ = false;
  bool headerOnly_ = false;   // the charts written keep only their header
  bool readsPixels_ = false;  // the case reads the pixels of the frames it dumps
};

// The walk's and the screens' lines and the results, to show what a failing run did.
std::string RunSummary(const std::string& log) {
  std::string summary;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = std::min(log.find('\n', start), log.size());
    const std::string line = log.substr(start, end - start);
    if (line.find("ui_walk") != std::string::npos ||
        line.find("screen running") != std::string::npos ||
        line.find("Song results") != std::string::npos) {
      summary += line + "\n";
    }
    start = end + 1;
  }
  return summary;
}

// Every event hit on its beat: all hits perfect, so the grade climbs past the top grade's five
// points to the last bonus grade, the meter ends above its start and no event is missed. The
// song has no bonus shell, so it is not cleared and its progress bit stays clear. The song list
// read the group's ratings first (none yet: the leaderboards are empty), so the score is kept as
// the song's new best.
TEST_F(FlarewickWalkSongTest, EveryEventHitOnItsBeatGivesTheTopGrade) {
  const std::string log = PlaySong(true);
  SCOPED_TRACE(RunSummary(log));
  const std::optional<SongResult> result = FindSongResult(log, PlayedSong());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->grade, 8);
  EXPECT_EQ(result->hitPercent, 100.0);
  EXPECT_GT(result->score, 0);
  EXPECT_GT(result->meter, game::md::Data().tuningBlock_startMeterTable[0]);
  EXPECT_EQ(result->achievements, "0x42") << "no miss, and a top grade at level 0";
  EXPECT_EQ(result->cleared, "no");
  EXPECT_EQ(result->progressBit, "clear");
  EXPECT_EQ(result->bestScore, result->score);
  EXPECT_TRUE(result->newBest);
}

// The same walk three times side by side, each on a fresh folder, once on a machine that holds
// the game back: from the count-in to the results every third frame comes 0.7 s late, most of the
// song's wall time, as a machine under load draws. On the fixed frame step a walk's result is a
// function of the walk alone, whatever the loading before the song took and however the runs
// share the machine: every run logs the same results line, hit for hit and point for point, with
// the top grade and the walk's known score and meter. Runs that agree are not enough: a result
// that hangs on how many frames the loading took (a share of an audio pass a step, counted from
// the step the music started) is one of a few scores, each as likely, that three runs often all
// draw alike; none of them is the known one.
TEST_F(FlarewickWalkSongTest, AMachineThatStallsGetsTheSameResult) {
  struct Seat {
    fs::path folder;
    fs::path program;
    std::string stall;
    std::string log;
  };
  std::vector<std::unique_ptr<Seat>> seats;
  for (const char* stall : {"", "", "stall 700 every 3\n"}) {
    seats.push_back(std::make_unique<Seat>());
    seats.back()->folder = folder_.path() / ("run" + std::to_string(seats.size()));
    seats.back()->program = MakePortableFolder(seats.back()->folder, true);
    seats.back()->stall = stall;
  }
  SetEnvironment("SDL_VIDEODRIVER", "dummy");
  SetEnvironment("SDL_AUDIODRIVER", "dummy");
  std::vector<std::thread> runs;
  for (const std::unique_ptr<Seat>& seat : seats) {
    const std::string steps = WalkSteps({{&PlayedSong(), true, seat->stall}}, "", {},
                                        "wait Main\\MainMenu.lua\n", seat->folder);
    runs.emplace_back([&seat, steps] { seat->log = RunWalk(seat->folder, seat->program, steps); });
  }
  for (std::thread& run : runs) run.join();
  const std::string& stalled = seats.back()->log;
  SCOPED_TRACE(RunSummary(stalled));
  EXPECT_THAT(stalled, HasSubstr("every 3 frame(s) stall 700 ms"));
  const std::optional<SongResult> result = FindSongResult(stalled, PlayedSong());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->grade, 8);
  EXPECT_EQ(result->hitPercent, 100.0);
  EXPECT_EQ(result->achievements, "0x42");
  // The walk's result on the fixed frame step. A change of the song, its chart, the walk or the
  // scoring gives another: the new one goes here once runs on two machines agree on it.
  EXPECT_EQ(result->score, kKnownScore);
  EXPECT_EQ(result->meter, kKnownMeter);
  for (const std::unique_ptr<Seat>& seat : seats) {
    EXPECT_EQ(SongResultsLine(seat->log), SongResultsLine(stalled))
        << (seat->stall.empty() ? "a steady run" : "the stalled run");
  }
}

// The time of the first line of a run's log that holds `text`, in seconds (the log stamps its
// lines to the millisecond), or nothing.
std::optional<double> LoggedAt(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return std::nullopt;
  const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  std::tm when{};
  int millis = 0;
  std::istringstream stamp(log.substr(start, 24));
  stamp.ignore(1) >> std::get_time(&when, "%Y-%m-%d %H:%M:%S");
  stamp.ignore(1) >> millis;
  if (stamp.fail()) return std::nullopt;
  return static_cast<double>(timegm(&when)) + millis / 1000.0;
}

// The path a player's game runs: the wall clock, the display's pacing and the audio output's own
// thread (SDL's dummy driver takes its passes at its rate). From the count-in on the machine
// draws about a frame a second, so slowly that the screens' capped frame time alone would keep
// the count-in card up for longer than the song's music plays (25 frames); the card still leaves
// with the count-in, and the HUD runs while the song plays. Then the machine goes at its own pace
// and the walk presses the song's last event: the press is judged on its beat, a hit, and the
// song ends by itself once its music has played, not sooner after the song was chosen, with its
// result computed and saved in the profile.
TEST_F(FlarewickWalkSongTest, OnTheWallClockASlowMachineStillPlaysTheSongToItsEnd) {
  MakeFolder(false);
  const tools::SyntheticSong& song = PlayedSong();
  const std::vector<LanePress> all = WideChart(song);
  ASSERT_EQ(all.size(), 8u);
  const std::vector<LanePress> presses = {all.back()};  // the hit at 9 s
  const std::string slow = "stall 1000 every 1\nwait Ingame\\Hud.lua\nstall 0 every 1\n";
  const std::string steps = "budget " + std::to_string(kWallClockBudget) +
                            "\nwait Main\\TitleScreen.lua\npress START\n" +
                            SongSteps(song, false, presses, "", slow) + "quit\n";
  const std::string log = RunWalk(folder_.path(), program_, steps, {"--fixed_frame_rate=0"});
  SCOPED_TRACE(RunSummary(log));
  EXPECT_THAT(log, HasSubstr("Audio output: dummy at 48000 Hz"));
  EXPECT_THAT(log, Not(HasSubstr("fixed frame step")));
  const std::optional<double> chosen = LoggedAt(log, "Main\\ChooseSong.lua runs");
  const std::optional<double> hud = LoggedAt(log, "Ingame\\Hud.lua runs");
  const std::optional<double> end = LoggedAt(log, "Song results: ");
  ASSERT_TRUE(chosen && hud && end);
  EXPECT_LT(*hud, *end) << "the HUD came only after the song";
  EXPECT_GE(*end - *chosen, song.lengthSeconds) << "the song ended before its music";
  const std::optional<SongResult> result = FindSongResult(log, song);
  ASSERT_TRUE(result.has_value());
  EXPECT_NEAR(result->hitPercent, 100.0 * presses.size() / all.size(), 0.01)
      << "the press a hit, no other";
  const std::optional<std::string> save = StoredProfileSave(folder_.path());
  ASSERT_TRUE(save.has_value()) << "no profile saved after the results";
  EXPECT_EQ(StoredBestGrade(*save, song), result->grade);
}

// Nothing pressed: every event is a miss, each costing meter, and the song ends at its music's
// end with the lowest result the game gives.
TEST_F(FlarewickWalkSongTest, NoPressGivesTheLowestResult) {
  const std::string log = PlaySong(false);
  SCOPED_TRACE(RunSummary(log));
  const std::optional<SongResult> result = FindSongResult(log, PlayedSong());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->grade, 0);
  EXPECT_EQ(result->hitPercent, 0.0);
  EXPECT_EQ(result->score, 0);
  EXPECT_LT(result->meter, game::md::Data().tuningBlock_startMeterTable[0]);
  EXPECT_EQ(result->achievements, "0x0");
  EXPECT_EQ(result->progressBit, "clear");
  EXPECT_EQ(result->bestScore, 0);
  EXPECT_FALSE(result->newBest);
}

// The results screen's panel in window pixels, a few pixels inside its edges (it is centred on
// the window), and in it the score's value and the new-best mark under the rows.
constexpr PixelRect kResultsPanel = {264, 169, 1016, 506};
constexpr PixelRect kScoreValue = {650, 300, 1036, 350};
constexpr PixelRect kNewBestMark = {330, 425, 700, 485};

// The horizontal extent of the pixels in `rect` that pass `test` (0 when none does).
template <typename Test>
uint32_t Extent(const loom::image::RgbaImage& image, PixelRect rect, Test test) {
  uint32_t first = rect.x1;
  uint32_t last = 0;
  for (uint32_t x = rect.x0; x < rect.x1; ++x) {
    if (CountPixels(image, {x, rect.y0, x + 1, rect.y1}, test) == 0) continue;
    first = std::min(first, x);
    last = x;
  }
  return first < last ? last - first : 0;
}

// The results as the screen shows them, in a run that draws its frames. A song played with no
// press gives the lowest result, whose panel is matched with its golden: grade F, score 0, no hit
// and no new-best mark. A song played with its presses scores above the empty best and is a new
// best: the panel shows the gold mark, and the score's digits (and their group separators) span
// the width that many characters take; frames drawn by the software rasteriser come too far apart
// for every hit to be sure, so the score itself differs from run to run.
TEST_F(FlarewickWalkSongTest, TheResultsScreenShowsTheScoreAndTheNewBestMark) {
  readsPixels_ = true;
  const auto gold = [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 160 && b < 140; };
  const auto white = [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b > 200; };
  const fs::path lowest = folder_.path() / "lowest.png";
  MakeFolder(false);
  const std::string lowestLog = Run({{&PlayedSong(), false}}, "", lowest);
  // Each number the panel shows is the one the game holds for the play: the grade's label, the
  // grouped score and the hit share on their labels' rows, and the mark only for a new best.
  const auto expectHeldNumbers = [](const fs::path& frame, const std::string& log) {
    SCOPED_TRACE(frame.filename().string());
    const PlayerResults held = ReadPlayerResults(SongResultsLine(log));
    ASSERT_EQ(held.players.size(), 1u) << SongResultsLine(log);
    ASSERT_GE(held.grade, 0);
    const std::vector<ShownText> texts = ReadShownTexts(frame, 640, 480);
    EXPECT_EQ(ShownAt(texts, "Grade", 330),
              game::md::Data().kResultLabelTexts[static_cast<size_t>(held.grade)]);
    EXPECT_EQ(ShownAt(texts, "Score", 330), game::FormatGroupedNumber(held.players[0].second));
    EXPECT_EQ(ShownAt(texts, "Hits", 330),
              std::to_string(static_cast<int>(held.players[0].first)) + "%");
    const std::vector<std::string> words = ShownWords(texts);
    EXPECT_EQ(std::count(words.begin(), words.end(), "New best!"), held.newBest ? 1 : 0);
  };
  expectHeldNumbers(lowest, lowestLog);
  const loom::image::RgbaImage none = ReadDump(lowest);
  ASSERT_EQ(none.width, 1280u);
  ASSERT_EQ(none.height, 720u);
  // Above the heading, the panel is as wide either side of the window's middle.
  const auto [left, right] = PanelColumns(none, 168);
  EXPECT_GT(right - left, 600u) << "no panel across the middle";
  EXPECT_NEAR((left + right + 1) / 2.0, 640.0, 2.0)
      << "the panel spans x " << left << " to " << right;
  EXPECT_TRUE(test::MatchesGolden(
      "results_lowest", kResultsPanel.x1 - kResultsPanel.x0, kResultsPanel.y1 - kResultsPanel.y0,
      CropPixels(none, kResultsPanel), fs::path(FWK_BINARY_DIR), test::kGameFrameChannelTolerance));

  const fs::path best = folder_.path() / "best.png";
  const std::string log = Run({{&PlayedSong(), true}}, "", best);
  SCOPED_TRACE(RunSummary(log));
  const std::optional<SongResult> result = FindSongResult(log, PlayedSong());
  ASSERT_TRUE(result.has_value());
  ASSERT_GT(result->score, 0);
  ASSERT_TRUE(result->newBest);
  expectHeldNumbers(best, log);
  // The achievements it earned (no miss, a top grade at level 0) are named in the toast from the
  // game's texts, one at a time: the first while the results show.
  EXPECT_EQ(result->achievements, "0x42");
  EXPECT_THAT(log, HasSubstr("Achievement 2 shown: First Light (Earned A+ or better on the first "
                             "level.)"));
  const loom::image::RgbaImage shown = ReadDump(best);
  ASSERT_EQ(shown.width, 1280u);
  EXPECT_GT(CountPixels(shown, kNewBestMark, gold), 300u) << "the new-best mark";
  EXPECT_EQ(CountPixels(none, kNewBestMark, gold), 0u) << "no mark without a new best";
  // The digits' extent: from the first column holding a value pixel to the last.
  const uint32_t width = Extent(shown, kScoreValue, white);
  const std::string digits = std::to_string(result->score);
  const size_t characters = digits.size() + (digits.size() - 1) / 3;
  ASSERT_GT(width, 0u);
  EXPECT_GT(width, 15 * characters) << "score " << result->score;
  EXPECT_LT(width, 26 * characters) << "score " << result->score;
}

// A song the player fails computes no results: the game keeps no "Song results" line for it, and
// its results screen says that the song was failed, with no grade, score or hit share, which the
// session's fields would give only as they stood before the song (their start values on a fresh
// folder, an earlier song's after one). So the same failed song draws the same texts on a fresh
// folder and after a song played with every press.
TEST_F(FlarewickWalkSongTest, AFailedSongsResultsSayItFailedWhateverCameBefore) {
  MakeFolder(false);
  // The texts alone: their layout is the interface's whatever the video mode.
  const auto shownTexts = [](const fs::path& frame) {
    EXPECT_TRUE(fs::exists(frame)) << frame;
    return ShownWords(ReadShownTexts(frame, 1280, 720));
  };
  const fs::path fresh = folder_.path() / "fresh.png";
  const Play failed = {&FailedSong(), false, "", true};
  const std::string first = Run({failed}, "", fresh);
  const std::vector<std::string> freshTexts = shownTexts(fresh);
  {
    SCOPED_TRACE(RunSummary(first));
    EXPECT_FALSE(FindSongResult(first, FailedSong()).has_value()) << "a failed song's results";
    EXPECT_THAT(freshTexts, Contains("Song failed"));
    for (const char* number : {"Grade", "Score", "Hits", "New best!"}) {
      EXPECT_THAT(freshTexts, Not(Contains(number)));
    }
  }
  const fs::path after = folder_.path() / "after.png";
  const std::string second = Run({{&PlayedSong(), true}, failed}, "", after);
  SCOPED_TRACE(RunSummary(second));
  ASSERT_TRUE(FindSongResult(second, PlayedSong()).has_value());
  EXPECT_EQ(shownTexts(after), freshTexts);
}

// The best score across a restart, for the disc's song and for a pack song whose group id (4) is
// not its place in the catalogue (2): a run for each hits every event of its song and each result
// is a new best S > 0, which the results screen uploads; a last run, a new process on the same
// folder, plays both pressing nothing and still shows each song's best score S, read back from the
// leaderboards before play. A song whose presses are timed starts a run of its own: the walk's
// music clock is the game's song time, which a song's results loop leaves running past the next
// song's first presses until that song's play begins.
TEST_F(FlarewickWalkSongTest, TheBestScoreOutlivesARestart) {
  MakeFolder(true);
  const std::string discRun = Run({{&PlayedSong(), true}});
  const std::string packRun = Run({{&PackSong(), true}});
  std::optional<SongResult> disc = FindSongResult(discRun, PlayedSong());
  std::optional<SongResult> pack = FindSongResult(packRun, PackSong());
  {
    SCOPED_TRACE(RunSummary(discRun) + RunSummary(packRun));
    ASSERT_TRUE(disc.has_value());
    ASSERT_TRUE(pack.has_value());
    EXPECT_GT(disc->score, 0);
    EXPECT_TRUE(disc->newBest);
    EXPECT_EQ(disc->bestScore, disc->score);
    EXPECT_GT(pack->score, 0);
    EXPECT_TRUE(pack->newBest);
    EXPECT_EQ(pack->bestScore, pack->score);
  }

  const std::string second = Run({{&PlayedSong(), false}, {&PackSong(), false}});
  SCOPED_TRACE(RunSummary(second));
  const std::optional<SongResult> discAgain = FindSongResult(second, PlayedSong());
  const std::optional<SongResult> packAgain = FindSongResult(second, PackSong());
  ASSERT_TRUE(discAgain.has_value());
  ASSERT_TRUE(packAgain.has_value());
  EXPECT_EQ(discAgain->score, 0);
  EXPECT_EQ(discAgain->bestScore, disc->score);
  EXPECT_FALSE(discAgain->newBest);
  EXPECT_EQ(packAgain->score, 0);
  EXPECT_EQ(packAgain->bestScore, pack->score);
  EXPECT_FALSE(packAgain->newBest);
}

// A user whose only rights are over the case's folder, so that a folder or file made read-only
// refuses the game as it refuses a player: root, whom no permission stops, hands the folder to the
// unprivileged user 65534 and starts the game as that user; anyone else runs it as themselves.
// The result is the program to run: a script that starts `program` so; nothing when that user
// cannot reach the executable (a link to the built one, which keeps its owner) or the sanitiser's
// suppressions.
std::optional<fs::path> AsFolderOwner(const fs::path& folder, const fs::path& program) {
  constexpr uid_t kUnprivileged = 65534;
  const std::vector<std::string> asUnprivileged = {"--reuid=65534", "--regid=65534",
                                                   "--clear-groups", "--"};
  std::string start = "exec";
  if (geteuid() == 0) {
    EXPECT_EQ(lchown(folder.c_str(), kUnprivileged, kUnprivileged), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path() == program) continue;
      EXPECT_EQ(lchown(entry.path().c_str(), kUnprivileged, kUnprivileged), 0) << entry.path();
    }
    std::vector<std::string> probe = asUnprivileged;
    probe.insert(probe.end(),
                 {"/bin/sh", "-c", "test -x \"$0\" && for f; do test -r \"$f\" || exit 1; done",
                  program.string()});
    const char* sanitiser = std::getenv("LSAN_OPTIONS");
    const std::string options = sanitiser != nullptr ? sanitiser : "";
    if (const size_t at = options.find("suppressions="); at != std::string::npos) {
      const size_t from = at + std::string_view("suppressions=").size();
      probe.push_back(options.substr(from, options.find(':', from) - from));
    }
    if (RunProgram("/usr/bin/setpriv", probe, folder / "probe.txt") != 0) return std::nullopt;
    start += " /usr/bin/setpriv";
    for (const std::string& argument : asUnprivileged) start += " " + argument;
  }
  const fs::path script = folder / "as_folder_owner.sh";
  std::ofstream(script) << "#!/bin/sh\n" << start << " \"" << program.string() << "\" \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  return script;
}

// The statistics on media the player may only read: the database and the folder it lies in are
// read-only, so SQLite can make neither its log nor its shared memory beside it. The song list
// still reads the boards, so a song played well but below the best the board holds for the player
// shows that best, and is no new best.
TEST_F(FlarewickWalkSongTest, AReadOnlyDatabaseKeepsTheBestItHolds) {
  constexpr int64_t kStoredBest = 900000000;
  MakeFolder(false);
  const fs::path title = folder_.path() / "resources" / "userdata" / "4E4D2017";
  {
    // The song's board at level 0 of the one-player game, as the built data numbers its views.
    loom::online::StatsStore store(loom::online::StatsStorePath(title.parent_path(), 0x4E4D2017u));
    loom::online::ViewWrite view{static_cast<uint32_t>(1000 + 10 * PlayedSong().id), {{}}};
    view.properties[0].propertyId = loom::online::kRatingPropertyId;
    view.properties[0].value.type = loom::online::kDataInt64;
    view.properties[0].value.value.int64 = kStoredBest;
    ASSERT_TRUE(store.Write(loom::kernel::kLocalUserXuid, "Player", std::span(&view, 1)));
  }
  fs::create_directories(title / "profile");
  const std::string steps = WalkSteps({{&PlayedSong(), true}});
  const std::optional<fs::path> program = AsFolderOwner(folder_.path(), program_);
  if (!program) GTEST_SKIP() << "the unprivileged user cannot reach " << program_;
  fs::permissions(title / "online.sqlite3",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(title, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  struct Writable {
    fs::path folder;
    ~Writable() { fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add); }
  } writable{title};
  const std::string log = RunWalk(folder_.path(), *program, steps);
  SCOPED_TRACE(RunSummary(log));
  EXPECT_THAT(log, HasSubstr("online.sqlite3 is read-only, and SQLite can make no log beside it"));
  EXPECT_THAT(log, Not(HasSubstr("keeps them in memory")));
  const std::optional<SongResult> result = FindSongResult(log, PlayedSong());
  ASSERT_TRUE(result.has_value());
  EXPECT_GT(result->score, 0);
  EXPECT_LT(result->score, kStoredBest);
  EXPECT_EQ(result->bestScore, kStoredBest);
  EXPECT_FALSE(result->newBest);
}

// The leaderboard of the song just played with a new best, once its row has come: the player's
// row stands at the top of the board on one line, its rank, name and score each in its column,
// and nothing of it runs on down the board, which has no other row. The board's rows start right
// under its column names, which stand below the song's title, so the row does not stand level
// with the list's first song, as if it were that song's.
TEST_F(FlarewickWalkSongTest, TheBoardDrawsThePlayedSongsRowOnOneLine) {
  readsPixels_ = true;
  MakeFolder(false);
  const fs::path picture = folder_.path() / "board.png";
  std::string after = "press DOWN\npress DOWN\npress A\nwait Main\\LbChooseSong.lua\n";
  for (int i = 0; i < ListPosition(PlayedSong(), false); ++i) after += "press DOWN\n";
  after += "press A\nidle 30\ndump " + picture.string() + "\n";
  const std::string log = Run({{&PlayedSong(), true}}, after);
  SCOPED_TRACE(RunSummary(log));
  ASSERT_TRUE(FindSongResult(log, PlayedSong()).has_value());
  const loom::image::RgbaImage board = ReadDump(picture);
  ASSERT_EQ(board.width, 1280u);
  ASSERT_EQ(board.height, 720u);
  // The own row's warm text; the board's rows are at interface x 178 to 636 (the name from 246,
  // the score from 456) and y 176 to 400 (eight rows of 28, their texts 16 high), two window
  // pixels an interface unit across and one and a half down. The list's first song is at
  // interface y 120.
  const auto own = [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 150 && b < 140; };
  const uint32_t top = 264, bottom = 294;
  EXPECT_GT(CountPixels(board, {356, top, 480, bottom}, own), 30u) << "the rank";
  EXPECT_GT(CountPixels(board, {480, top, 904, bottom}, own), 100u) << "the name";
  EXPECT_GT(CountPixels(board, {904, top, 1272, bottom}, own), 70u) << "the score";
  EXPECT_EQ(CountPixels(board, {356, bottom + 6, 1272, 600}, own), 0u) << "under the row";
  EXPECT_EQ(CountPixels(board, {356, 170, 1272, 230}, own), 0u) << "level with the first song";
  // The row stands straight under the column names: no more than a row's gap between them.
  const std::vector<ShownText> texts = ReadShownTexts(picture, board.width, board.height);
  const auto rank = std::find_if(texts.begin(), texts.end(),
                                 [](const ShownText& text) { return text.text == "Rank"; });
  ASSERT_NE(rank, texts.end()) << "no column names";
  uint32_t row = board.height;
  for (const ShownText& text : texts) {
    if (text.box.x0 >= 356 && text.box.y0 > rank->box.y1) row = std::min(row, text.box.y0);
  }
  ASSERT_LT(row, board.height) << "no row under the column names";
  EXPECT_LT(row - rank->box.y1, 24u)
      << "the names end at y " << rank->box.y1 << ", the first row starts at y " << row;
}

// Two duels of the shortest song, one started from each controller, player two's controller
// pressing every event of both. The duel's pad is player one and the other pad player two, so the
// presses are player two's in the first duel and player one's in the second: the log's results
// line gives that player every hit and the win. The count-in card names player one on the left and
// player two on the right, and the results show each player's own score and hit share in their
// column and the winner the game holds.
TEST_F(FlarewickWalkSongTest, TheDuelsScreensShowEachPlayersOwnNumbers) {
  MakeFolder(false);
  const std::vector<LanePress> presses = WideChart(PlayedSong());
  std::string steps = "budget " + std::to_string(kTitleBudget + 2 * kSongBudget) +
                      "\nwait Main\\TitleScreen.lua\nconnect 1\npress START\n";
  const int startingPads[] = {0, 1};
  for (const int pad : startingPads) {
    const std::string n = std::to_string(pad);
    steps +=
        "wait Main\\MainMenu.lua\npress A\nwait Main\\SpChooseGameType.lua\npress DOWN\n"
        "press DOWN\npress A\nwait Main\\MpChooseSong.lua\n";
    for (int i = 0; i < ListPosition(PlayedSong(), false); ++i) steps += "press DOWN\n";
    steps += "press A " + n + "\nwait Ingame\\GetReady_2p.lua\nidle 2\ndump " +
             (folder_.path() / ("card" + n + ".png")).string() + "\n";
    for (const LanePress& press : presses) {
      steps += "at " + std::to_string(press.musicMs + kPressAfterHitMs) + " press " + press.button +
               " 1\n";
    }
    steps += "wait Ingame\\Results.lua\nidle 10\ndump " +
             (folder_.path() / ("results" + n + ".png")).string() + "\npress A\n";
  }
  steps += "wait Main\\MainMenu.lua\nquit\n";
  // Only the frames it reads are drawn: the rest of the songs' frames are stepped.
  const std::string log = RunWalk(folder_.path(), program_, steps, {kDrawReadFrames});
  SCOPED_TRACE(RunSummary(log));
  size_t at = 0;
  for (const int pad : startingPads) {
    SCOPED_TRACE("the duel started from controller " + std::to_string(pad));
    const std::string n = std::to_string(pad);
    at = log.find("Song results: ", at);
    ASSERT_NE(at, std::string::npos);
    const PlayerResults held = ReadPlayerResults(SongResultsLine(log.substr(at++)));
    ASSERT_EQ(held.players.size(), 2u);
    const size_t presser = pad == 1 ? 0 : 1;  // player one is the duel's pad
    EXPECT_EQ(held.players[presser].first, 100.0);
    EXPECT_EQ(held.players[1 - presser].first, 0.0);
    EXPECT_EQ(held.winner, static_cast<int>(presser));

    const std::vector<ShownText> card =
        ReadShownTexts(folder_.path() / ("card" + n + ".png"), 640, 480);
    ASSERT_EQ(ShownWords(card), (std::vector<std::string>{"Player one", "Player two"}));
    EXPECT_LT(card[0].box.x1, 320u);
    EXPECT_GE(card[1].box.x0, 320u);

    const std::vector<ShownText> shown =
        ReadShownTexts(folder_.path() / ("results" + n + ".png"), 640, 480);
    const uint32_t columns[] = {260, 380};
    for (size_t p = 0; p < 2; ++p) {
      SCOPED_TRACE("player " + std::to_string(p + 1));
      EXPECT_EQ(ShownAt(shown, "Score", columns[p]),
                game::FormatGroupedNumber(held.players[p].second));
      EXPECT_EQ(ShownAt(shown, "Hits", columns[p]),
                std::to_string(static_cast<int>(held.players[p].first)) + "%");
    }
    const char* const winners[] = {"Player one wins", "Player two wins"};
    const std::string winner = held.winner >= 0 ? winners[held.winner] : "Draw";
    EXPECT_THAT(ShownWords(shown), Contains(winner));
    for (const char* other : {"Player one wins", "Player two wins", "Draw"}) {
      if (other != winner) {
        EXPECT_THAT(ShownWords(shown), Not(Contains(std::string(other))));
      }
    }
  }
}

// The profile kept across a restart without a visit to the Profile screen: the first run's grade
// (above 0: some hits landed) reaches the profile after the results, and the second run, which
// presses nothing, leaves it there. Only a profile loaded at sign-in can do that: a record left
// at its defaults would take the second run's grade 0 and save it over the first's.
TEST_F(FlarewickWalkSongTest, TheProfileIsLoadedAtSignInAndSavedAfterTheResults) {
  MakeFolder(false);
  const std::string first = Run({{&PlayedSong(), true}});
  std::optional<SongResult> result = FindSongResult(first, PlayedSong());
  {
    SCOPED_TRACE(RunSummary(first));
    ASSERT_TRUE(result.has_value());
    ASSERT_GT(result->grade, 0);
  }
  const int grade = result->grade;
  std::optional<std::string> save = StoredProfileSave(folder_.path());
  ASSERT_TRUE(save.has_value()) << "no profile saved after the results";
  ASSERT_EQ(save->size(), game::kProfileSaveSize);
  EXPECT_EQ(StoredBestGrade(*save, PlayedSong()), grade);

  const std::string second = Run({{&PlayedSong(), false}});
  SCOPED_TRACE(RunSummary(second));
  result = FindSongResult(second, PlayedSong());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->grade, 0);
  EXPECT_THAT(first + second, Not(HasSubstr("screen running: Profile\\Select.lua")));
  EXPECT_THAT(second, Not(HasSubstr("Profile load for player 0")));
  save = StoredProfileSave(folder_.path());
  ASSERT_TRUE(save.has_value());
  EXPECT_EQ(StoredBestGrade(*save, PlayedSong()), grade) << "the first run's grade, read back";
}

// A chart with only its header gives nothing to hit: the song plays to its music's end and
// keeps nothing of its result. No achievement is awarded (none in the log's mask, none in the
// achievements store after the run), and neither its progress bit nor a best grade is kept.
TEST_F(FlarewickWalkSongTest, ASongWithNothingToHitAwardsNothing) {
  headerOnly_ = true;
  const std::string log = PlaySong(true);
  SCOPED_TRACE(RunSummary(log));
  const std::optional<SongResult> result = FindSongResult(log, PlayedSong());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->achievements, "0x0");
  EXPECT_EQ(result->progressBit, "clear");
  EXPECT_EQ(result->bestScore, 0);
  EXPECT_THAT(log, HasSubstr("had nothing to hit: nothing is kept"));
  const fs::path store =
      folder_.path() / "resources" / "userdata" / "achievements" / "4E4D2017.toml";
  if (fs::exists(store)) {
    EXPECT_THAT(test::ReadWholeFile(store), Not(HasSubstr("id ="))) << store;
  }
  const std::optional<std::string> save = StoredProfileSave(folder_.path());
  if (save.has_value()) {
    ASSERT_EQ(save->size(), game::kProfileSaveSize);
    EXPECT_EQ(StoredBestGrade(*save, PlayedSong()), 0xFF) << "no grade kept";
  }
}

// A quit the moment the saving popup has come up after the results, before its save has
// started (it still waits for the storage device's answer): the save that was due is written on
// the way out, so the song's grade (0: no press is made, which no machine's pace can change)
// stands in the profile where no grade stood, and the next start loads that profile.
TEST_F(FlarewickWalkSongTest, AQuitBeforeTheSaveHasStartedStillKeepsTheSongsResult) {
  MakeFolder(false);
  const std::string first = Run({{&PlayedSong(), false}}, "", {}, "wait Popups\\Save.lua\n");
  std::optional<SongResult> result = FindSongResult(first, PlayedSong());
  {
    SCOPED_TRACE(RunSummary(first));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->grade, 0);
  }
  std::optional<std::string> save = StoredProfileSave(folder_.path());
  ASSERT_TRUE(save.has_value()) << "the result was lost with the quit\n" << RunSummary(first);
  EXPECT_EQ(StoredBestGrade(*save, PlayedSong()), 0) << "the song's grade, where none stood";

  const std::string second = Run({{&PlayedSong(), false}});
  SCOPED_TRACE(RunSummary(second));
  EXPECT_THAT(second, HasSubstr("Profile of player 0 (user 0) loaded"));
  save = StoredProfileSave(folder_.path());
  ASSERT_TRUE(save.has_value());
  EXPECT_EQ(StoredBestGrade(*save, PlayedSong()), 0);
}

// Where the saving popup writes its line, in window pixels, and how far the line reaches across:
// "Saving..." stays under 300 pixels, each failure's line runs over 500.
constexpr PixelRect kSaveLine = {200, 580, 1240, 640};
constexpr uint32_t kFailureLineWidth = 500;

// A save after the results that the user data refuses, in a folder where an earlier run saved:
// the storage device fails its probe (so the selector answers that no device was chosen), or the
// device takes the probe but the profile's file cannot be replaced. Each is made with a folder
// standing where the game writes a file, which refuses root as it refuses anyone. The game goes
// on: the saving popup puts its failure line where "Saving..." stood, goes by itself once it has
// been read, the main menu under it answers again and the walk ends with status 0; the log says
// what failed, the popup's line says the same (no storage device was ever the player's to choose),
// and the earlier save is kept byte for byte (the run loads it first).
TEST_F(FlarewickWalkSongTest, ASaveTheUserDataRefusesSaysSoAndTheGameGoesOn) {
  readsPixels_ = true;
  MakeFolder(false);
  // An earlier save: no grade yet for any song, so a save that got through would differ.
  game::ProfileSave block;
  block.soundVolume = block.musicVolume = 1.0f;
  block.promptLabelMode = 1;
  block.bestGrade.fill(0xFF);
  const game::ProfileSaveBytes bytes = game::EncodeProfileSave(block);
  const std::string earlier(bytes.begin(), bytes.end());
  const fs::path user = folder_.path() / "resources" / "userdata";
  fs::create_directories(user / "4E4D2017" / "profile" / "User");
  std::ofstream(user / "4E4D2017" / "profile" / "User" / "63E83FFF", std::ios::binary) << earlier;
  struct Fault {
    const char* what;
    fs::path blocked;
    const char* logged;
    const char* shown;  // what the popup's line says happened
  };
  const Fault faults[] = {
      {"no device", user / ".device-probe", "The storage device cannot take saves",
       "The storage device cannot take saves: your progress was not saved."},
      {"the profile's file", user / "4E4D2017" / "profile" / "User" / "63E83FFF.tmp",
       "Profile of player 0 (user 0) not saved", "Your progress could not be saved."},
  };
  const auto white = [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b > 200; };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    fs::create_directories(fault.blocked);
    std::ofstream(fault.blocked / "keep") << "x";
    const fs::path popup = folder_.path() / "popup.png";
    const std::string log = Run(
        {{&PlayedSong(), false}}, "press A\nwait Main\\SpChooseGameType.lua\n", {},
        "wait Popups\\Save.lua\nidle 15\ndump " + popup.string() + "\nwait Main\\MainMenu.lua\n");
    SCOPED_TRACE(RunSummary(log));
    EXPECT_THAT(log, HasSubstr(fault.logged));
    EXPECT_THAT(log, HasSubstr("ui_walk line"));
    const loom::image::RgbaImage shown = ReadDump(popup);
    ASSERT_EQ(shown.width, 1280u);
    EXPECT_GT(Extent(shown, kSaveLine, white), kFailureLineWidth) << "the failure's line";
    // The line's text, its wrapped lines joined again.
    std::string line;
    for (const ShownText& text : ReadShownTexts(popup, shown.width, shown.height)) {
      if (text.popup) line += (line.empty() ? "" : " ") + text.text;
    }
    EXPECT_EQ(line, fault.shown);
    const std::optional<std::string> kept = StoredProfileSave(folder_.path());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, earlier) << "the earlier save, whole";
    fs::remove_all(fault.blocked);
  }
}

}  // namespace
}  // namespace fwk
