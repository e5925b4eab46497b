// Loading a screen script from the archive (inflate, convert, lua_load) against lua_load of the
// same host chunk already in memory. The ratio of the two is what to watch.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/script/chunk_converter.h"
#include "game/script/script_system.h"
#include "runtime/kernel/system_api.h"
#include "tools/common/script_archive_writer.h"

namespace {

int Append(lua_State*, const void* data, size_t size, void* out) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(out);
  bytes->insert(bytes->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
  return 0;
}

// A screen-sized script: many small handlers and table constants.
std::vector<uint8_t> HostChunk() {
  std::string source;
  for (int i = 0; i < 200; ++i) {
    source += "function Handler" + std::to_string(i) + "(m, p, d)\n  local t = {x = " +
              std::to_string(i) + ", name = 'item" + std::to_string(i) +
              "'}\n  if m == 'BUTTON_NEXT' then return t.x * 1.5 end\nend\n";
  }
  lua_State* state = luaL_newstate();
  std::vector<uint8_t> chunk;
  luaL_loadbuffer(state, source.data(), source.size(), "@Main\\Large.lua");
  lua_dump(state, Append, &chunk);
  lua_close(state);
  return chunk;
}

void BM_LoadFromArchive(benchmark::State& state) {
  game::md::LoadSynthetic();
  game::MainThreadId() = loom::kernel::GetCurrentThreadId();
  std::vector<uint8_t> console;
  std::string error;
  game::ConvertChunk(HostChunk(), {game::ConsoleChunkFormat(), std::nullopt}, console, &error);
  const std::vector<uint8_t> archive = tools::BuildScriptArchive(
      {{game::md::Data().kBootScriptName, {'x', '=', '1'}}, {"Main\\Large.lua", console}});
  game::ScriptSystem system;
  system.CreateFromSection(archive);
  for (auto _ : state) {
    const int status = system.LoadChunk("Main\\Large.lua");
    benchmark::DoNotOptimize(status);
    lua_settop(system.L(), 0);
  }
}
BENCHMARK(BM_LoadFromArchive);

void BM_LoadHostChunkInMemory(benchmark::State& state) {
  const std::vector<uint8_t> chunk = HostChunk();
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    const int status = luaL_loadbuffer(lua, reinterpret_cast<const char*>(chunk.data()),
                                       chunk.size(), "@Main\\Large.lua");
    benchmark::DoNotOptimize(status);
    lua_settop(lua, 0);
  }
  lua_close(lua);
}
BENCHMARK(BM_LoadHostChunkInMemory);

}  // namespace

BENCHMARK_MAIN();
