// Loading the largest of the data's screen scripts from the archive (inflate, convert, lua_load)
// against luaL_loadbuffer of the same host chunk already in memory (goal below 3x), and the UI
// frame on the data's main menu against the same frame on an empty screen. Each case reports
// x_baseline, its time as a multiple of its baseline's measured in this process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <lua.hpp>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/script/chunk_converter.h"
#include "game/script/game_constants.h"
#include "game/script/screen_manager.h"
#include "game/script/script_system.h"
#include "game/script/ui_resources.h"
#include "game/script/ui_system.h"
#include "game/ui/string_table.h"
#include "game/ui/ui_element_manager.h"
#include "runtime/kernel/system_api.h"
#include "tools/common/script_archive_writer.h"

namespace {

namespace fs = std::filesystem;

int Append(lua_State*, const void* data, size_t size, void* out) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(out);
  bytes->insert(bytes->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
  return 0;
}

struct LargestScript {
  std::string name;           // archive name
  std::vector<uint8_t> host;  // as luac writes it
};

// The largest source of the data build's screen scripts, compiled as the build compiles it.
const LargestScript& Largest() {
  static const LargestScript script = [] {
    const fs::path folder = fs::path(FWK_SOURCE_DIR) / "tools" / "make_gamedata" / "scripts";
    fs::path largest;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() == ".lua" &&
          (largest.empty() || entry.file_size() > fs::file_size(largest))) {
        largest = entry.path();
      }
    }
    LargestScript out;
    out.name = fs::relative(largest, folder).generic_string();
    std::replace(out.name.begin(), out.name.end(), '/', '\\');
    lua_State* state = luaL_newstate();
    if (luaL_loadfile(state, largest.c_str()) == 0) lua_dump(state, Append, &out.host);
    lua_close(state);
    return out;
  }();
  return script;
}

using fwk::bench::Clock;
using fwk::bench::SecondsPerRun;
constexpr int kBaselineRuns = 200;

void BM_LoadFromArchive(benchmark::State& state) {
  game::md::LoadSynthetic();
  game::MainThreadId() = loom::kernel::GetCurrentThreadId();
  const LargestScript& script = Largest();
  std::vector<uint8_t> console;
  std::string error;
  if (script.host.empty() ||
      !game::ConvertChunk(script.host, {game::ConsoleChunkFormat(), "@" + script.name}, console,
                          &error)) {
    state.SkipWithError(("the largest script does not convert: " + error).c_str());
    return;
  }
  const std::vector<uint8_t> archive = tools::BuildScriptArchive(
      {{game::md::Data().kBootScriptName, {'x', '=', '1'}}, {script.name, console}});
  game::ScriptSystem system;
  system.CreateFromSection(archive);

  lua_State* lua = luaL_newstate();
  const double baseline = SecondsPerRun(
      [&] {
        const int status = luaL_loadbuffer(lua, reinterpret_cast<const char*>(script.host.data()),
                                           script.host.size(), script.name.c_str());
        benchmark::DoNotOptimize(status);
        lua_settop(lua, 0);
      },
      kBaselineRuns);
  lua_close(lua);

  double total = 0.0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const int status = system.LoadChunk(script.name);
    benchmark::DoNotOptimize(status);
    lua_settop(system.L(), 0);
    total += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.counters["x_baseline"] = total / static_cast<double>(state.iterations()) / baseline;
  state.counters["chunk_bytes"] = static_cast<double>(script.host.size());
  state.SetLabel(script.name);
}
BENCHMARK(BM_LoadFromArchive);

// The data's scripts, converted as the data build converts them, and an empty screen.
std::vector<uint8_t> DataArchive() {
  const fs::path folder = fs::path(FWK_SOURCE_DIR) / "tools" / "make_gamedata" / "scripts";
  std::vector<tools::ScriptArchiveEntry> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".lua") continue;
    std::string name = fs::relative(entry.path(), folder).generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    std::vector<uint8_t> host;
    lua_State* state = luaL_newstate();
    if (luaL_loadfile(state, entry.path().c_str()) == 0) lua_dump(state, Append, &host);
    lua_close(state);
    tools::ScriptArchiveEntry converted{name, {}};
    std::string error;
    game::ConvertChunk(host, {game::ConsoleChunkFormat(), "@" + name}, converted.chunk, &error);
    entries.push_back(std::move(converted));
  }
  const std::string empty = "DefineScreen(0, 0, {})";
  entries.push_back({"Bench\\Empty.lua", {empty.begin(), empty.end()}});
  return tools::BuildScriptArchive(entries);
}

// Switches to `screen` and runs frames until it runs (its transition takes real time).
bool RunUntilRunning(const std::string& screen) {
  game::Screens().SwitchScreen(screen);
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < limit) {
    game::UI().Frame();
    const game::ScreenManager& screens = game::Screens();
    if (screens.state == game::ScreenState::kRunning && screens.currentScreen == screen) {
      return true;
    }
  }
  return false;
}

void BM_FrameOnTheMainMenu(benchmark::State& state) {
  game::md::LoadSynthetic();
  game::MainThreadId() = loom::kernel::GetCurrentThreadId();
  game::UICriticalSection().Initialize();
  static const std::vector<uint8_t> archive = DataArchive();
  game::ScriptSystem& scripts = game::Scripts();
  scripts.CreateFromSection(archive);
  // The globals the UI system's start gives the scripts before the init script, in its order;
  // the language file is not read here, so UIText starts empty.
  scripts.RunProtected("RegisterGameEnums", game::RegisterGameEnums);
  luaL_dostring(scripts.L(), "UIText = {}");
  scripts.RunProtected("RegisterElementEnums", [](lua_State* lua) {
    game::RegisterElementEnums(game::ElementManager(), lua);
  });
  scripts.RunProtected("RegisterRenderStateEnums", game::RegisterRenderStateEnums);
  scripts.RunProtected("RegisterTextureNames", game::RegisterTextureNames);
  scripts.RunInitScript(0);
  game::Screens().Init();
  game::UI().inputEnabled = 1;
  if (!RunUntilRunning("Bench\\Empty.lua")) {
    state.SkipWithError("the empty screen does not run");
    return;
  }
  const double baseline = SecondsPerRun([] { game::UI().Frame(); }, kBaselineRuns);
  if (!RunUntilRunning("Main\\MainMenu.lua")) {
    state.SkipWithError("the main menu does not run");
    return;
  }
  double total = 0.0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    game::UI().Frame();
    total += std::chrono::duration<double>(Clock::now() - begin).count();
  }
  state.counters["x_baseline"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_FrameOnTheMainMenu);

}  // namespace

BENCHMARK_MAIN();
