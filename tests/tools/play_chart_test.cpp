// play_chart over the built data, through the game's own start-up, frame tick and song play: pads
// that press each lane at its hit frame hit every shell and reach the results, no pad misses every
// shell it resolves and fails the song, a late press misses and costs meter.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(FWK_BINARY_DIR) + "/play_chart";
const std::string kData = std::string(FWK_GAMEDATA_DIR);

struct ToolRun {
  int status = -1;
  std::vector<std::string> lines;  // standard output
  std::string errors;              // standard error: log lines and the tool's complaints
};

// Runs may go at once from several threads: each has a standard error file of its own.
ToolRun RunTool(const std::string& arguments) {
  static std::atomic<int> runs{0};
  ToolRun run;
  const fs::path errors =
      fs::temp_directory_path() / ("play_chart_errors_" + std::to_string(::getpid()) + "_" +
                                   std::to_string(runs.fetch_add(1)) + ".txt");
  const std::string command =
      kTool + " --data " + kData + " " + arguments + " 2>'" + errors.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  std::string line;
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      run.lines.push_back(line);
      line.clear();
    }
  }
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errors);
  run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(errors);
  return run;
}

struct Event {
  int player;
  int lane;
  double hit;
};

struct Result {
  int hits = -1;
  int misses = -1;
  double meter = 0.0;
  long playFrame = -1;  // the first frame of play, after the count-in
  std::string end;      // "results" or "failed"
  long endFrame = -1;
};

Result Parse(const ToolRun& run) {
  Result result;
  for (const std::string& line : run.lines) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "result") {
      std::string h, m;
      in >> h >> result.hits >> m >> result.misses;
    } else if (word == "meter") {
      in >> result.meter;
    } else if (word == "play") {
      std::string frame;
      in >> frame >> result.playFrame;
    } else if (word == "end") {
      std::string frame;
      in >> result.end >> frame >> result.endFrame;
    }
  }
  return result;
}

// The pad buttons of lane codes 0, 2, 4, 6: A, B, X, Y.
uint32_t ButtonOf(int lane) {
  switch (lane) {
    case 0:
      return 0x1000;
    case 2:
      return 0x2000;
    case 4:
      return 0x4000;
    default:
      return 0x8000;
  }
}

// A press of each event's lane `delay` seconds after its hit frame (only event `onlyLate`'s when
// one is named), released the frame after. Play starts at frame `start`.
std::string PadFile(const std::vector<Event>& events, long start, double delay,
                    size_t onlyLate = SIZE_MAX) {
  std::map<std::pair<long, int>, uint32_t> presses;
  for (size_t k = 0; k < events.size(); ++k) {
    const Event& e = events[k];
    const double at = onlyLate == SIZE_MAX || k == onlyLate ? e.hit + delay : e.hit;
    // Presses are judged at the clock of the step before, so the hit frame is the first whose
    // previous step has reached the time.
    const long frame = start + static_cast<long>(std::ceil(at * 60.0 - 1e-6)) + 1;
    presses[{frame, e.player}] |= ButtonOf(e.lane);
  }
  std::ostringstream out;
  out << "# frame port buttons\n";
  for (const auto& [key, buttons] : presses) {
    out << key.first << " " << key.second << " " << std::hex << buttons << std::dec << "\n";
    out << key.first + 1 << " " << key.second << " 0\n";
  }
  const fs::path path =
      fs::temp_directory_path() / ("play_chart_pads_" + std::to_string(::getpid()) + "_" +
                                   std::to_string(std::hash<std::string>{}(out.str())) + ".txt");
  std::ofstream(path) << out.str();
  return path.string();
}

std::vector<Event> Events(const std::string& song, int players) {
  std::vector<Event> events;
  const ToolRun run =
      RunTool("--song '" + song + "' --players " + std::to_string(players) + " --events");
  for (const std::string& line : run.lines) {
    std::istringstream in(line);
    std::string word, skip;
    in >> word;
    if (word != "event") continue;
    Event e{};
    int n = 0, section = 0;
    in >> n >> skip >> e.player >> skip >> section >> skip >> e.lane >> skip >> e.hit;
    // The second section plays only past the middle of the loop's passes, which a plain play
    // never reaches.
    if (section == 0) events.push_back(e);
  }
  return events;
}

TEST(PlayChartTest, ListsEverySongOfTheData) {
  const ToolRun run = RunTool("--list");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(run.lines.at(0), "game:\\Songs\\lantern_waltz");
}

// Bad input ends the run with its status and a line naming what was wrong.
TEST(PlayChartTest, BadInputIsNamed) {
  const fs::path pads =
      fs::temp_directory_path() / ("play_chart_bad_" + std::to_string(::getpid()));
  std::ofstream(pads) << "10 0 1000\nten 0 zz\n";
  const struct {
    std::string arguments;
    int status;
    std::string named;
  } cases[] = {
      {"--song 'game:\\Songs\\lantern_waltz' --pads " + pads.string(), 2, "line 2"},
      {"--song 'game:\\Songs\\no_such_song'", 1, "game:\\Songs\\no_such_song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
  }
  fs::remove(pads);
}

// Standard output holds the tool's own lines, which callers read line by line; the log lines of
// the game's start-up and play go to standard error. Player two's score in a one-player play is
// the 0 a session starts with.
TEST(PlayChartTest, StandardOutputHoldsTheToolsLinesOnly) {
  const std::set<std::string> words = {"services:", "event",  "shell", "play",   "end",
                                       "result",    "meter",  "tempo", "second", "offset",
                                       "window",    "prefix", "bonus", "mod4",   "mod8"};
  const std::string song = "--song 'game:\\Songs\\quiet_orbit'";
  for (const std::string& arguments : {song, song + " --events", song + " --keywords"}) {
    SCOPED_TRACE(arguments);
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_FALSE(run.lines.empty());
    for (const std::string& line : run.lines) {
      const std::string word = line.substr(0, line.find_first_of(" \t"));
      const bool keyword = word.rfind("kind", 0) == 0 || word.rfind("lane", 0) == 0;
      EXPECT_TRUE(words.count(word) != 0 || keyword) << line;
    }
  }
  const ToolRun play = RunTool(song);
  // Whatever the tool logs goes to standard error, never among its own lines.
  for (const std::string& line : play.lines) EXPECT_EQ(line.find("] ["), std::string::npos) << line;
  bool scored = false;
  for (const std::string& line : play.lines) {
    if (line.rfind("result ", 0) != 0) continue;
    scored = true;
    EXPECT_EQ(line.substr(line.rfind(' ')), " 0") << line;
  }
  EXPECT_TRUE(scored);
}

// What one song's plays gave: nobody playing, every press on its hit frame, every press late,
// and only player 0's last press late.
struct SongPlays {
  size_t events = 0;
  int firstStatus = -1;
  std::string firstLine;
  Result none, hit, lateAll, one;
};

SongPlays PlayEachWay(const std::string& song, int players) {
  SongPlays plays;
  const std::vector<Event> events = Events(song, players);
  plays.events = events.size();
  if (events.empty()) return plays;
  const std::string base = "--song '" + song + "' --players " + std::to_string(players);
  const ToolRun first = RunTool(base);
  plays.firstStatus = first.status;
  if (!first.lines.empty()) plays.firstLine = first.lines.front();
  plays.none = Parse(first);
  if (plays.none.playFrame <= 0) return plays;
  const std::string onTime = PadFile(events, plays.none.playFrame, 0.0);
  plays.hit = Parse(RunTool(base + " --pads " + onTime));
  const std::string late = PadFile(events, plays.none.playFrame, 0.2);
  plays.lateAll = Parse(RunTool(base + " --pads " + late));
  size_t last = 0;
  for (size_t k = 0; k < events.size(); ++k) {
    if (events[k].player == 0) last = k;
  }
  const std::string lateFirst = PadFile(events, plays.none.playFrame, 0.2, last);
  plays.one = Parse(RunTool(base + " --pads " + lateFirst));
  for (const std::string& file : {onTime, late, lateFirst}) fs::remove(file);
  return plays;
}

// The songs' plays are independent of each other, so they run at once.
TEST(PlayChartTest, PressesOnTheHitFrameHitEveryShell) {
  struct Run {
    std::string song;
    int players;
    std::future<SongPlays> plays;
  };
  std::vector<Run> runs;
  for (const std::string song : {"game:\\Songs\\lantern_waltz", "game:\\Songs\\ember_steps"}) {
    for (int players : {1, 2}) {
      runs.push_back({song, players, std::async(std::launch::async, PlayEachWay, song, players)});
    }
  }
  for (auto& [song, players, plays] : runs) {
    SCOPED_TRACE(song + " players " + std::to_string(players));
    const SongPlays p = plays.get();
    ASSERT_GE(p.events, 40u * static_cast<size_t>(players));
    const int events = static_cast<int>(p.events);
    EXPECT_EQ(p.firstStatus, 0);
    EXPECT_EQ(p.firstLine.rfind("services:", 0), 0u);
    // Nobody plays: every shell that resolves is a miss, and the meters run out before the
    // song ends, which fails one player and ends a two-player song in its results.
    const std::string outOfMeter = players == 1 ? "failed" : "results";
    ASSERT_GT(p.none.playFrame, 0) << "the count-in ends";
    EXPECT_EQ(p.none.hits, 0);
    EXPECT_GT(p.none.misses, 0);
    EXPECT_LT(p.none.misses, events);
    EXPECT_EQ(p.none.end, outOfMeter);

    EXPECT_EQ(p.hit.hits, events);
    EXPECT_EQ(p.hit.misses, 0);
    EXPECT_EQ(p.hit.end, "results");
    EXPECT_LT(p.none.endFrame, p.hit.endFrame);

    // Late presses hit nothing and cost meter of their own: the meters run out sooner.
    EXPECT_EQ(p.lateAll.hits, 0);
    EXPECT_GT(p.lateAll.misses, 0);
    EXPECT_LE(p.lateAll.misses, p.none.misses);
    EXPECT_EQ(p.lateAll.end, outOfMeter);
    EXPECT_LE(p.lateAll.endFrame, p.none.endFrame);

    // Only player 0's last press late: that shell is missed, and the meter ends lower.
    EXPECT_EQ(p.one.hits, events - 1);
    EXPECT_EQ(p.one.misses, 1);
    EXPECT_EQ(p.one.end, "results");
    EXPECT_LT(p.one.meter, p.hit.meter);
  }
}

}  // namespace
