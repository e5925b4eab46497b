// tests/game/script/script_fixture.h: archives built from small Lua sources (compiled by this
// process's Lua, converted to the console's layout, compressed), and a fixture that gives each
// case a fresh script state, screen manager and popup layer on the calling thread. The fixture
// can sit on another fixture (the song-play one, for the bindings that drive song play), whose
// set-up runs first.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/script/chunk_converter.h"
#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "game/script/script_system.h"
#include "game/script/ui_system.h"
#include "runtime/kernel/system_api.h"
#include "tools/common/script_archive_writer.h"

namespace game::testing {

inline int AppendBytes(lua_State*, const void* data, size_t size, void* out) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(out);
  const auto* p = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), p, p + size);
  return 0;
}

// The host chunk of `source`, as luac would write it.
inline std::vector<uint8_t> CompileHost(const std::string& source, const std::string& name) {
  lua_State* state = luaL_newstate();
  std::vector<uint8_t> chunk;
  const std::string chunkName = "@" + name;
  if (luaL_loadbuffer(state, source.data(), source.size(), chunkName.c_str()) == 0) {
    lua_dump(state, AppendBytes, &chunk);
  } else {
    ADD_FAILURE() << lua_tostring(state, -1);
  }
  lua_close(state);
  return chunk;
}

inline std::vector<uint8_t> CompileConsole(const std::string& source, const std::string& name) {
  std::vector<uint8_t> console;
  std::string error;
  const ChunkConversion toConsole{ConsoleChunkFormat(), std::nullopt};
  EXPECT_TRUE(ConvertChunk(CompileHost(source, name), toConsole, console, &error)) << error;
  return console;
}

struct SourceScript {
  std::string name;
  std::string source;
};

inline std::vector<uint8_t> ArchiveOf(const std::vector<SourceScript>& scripts) {
  std::vector<tools::ScriptArchiveEntry> entries;
  for (const SourceScript& script : scripts) {
    entries.push_back({script.name, CompileConsole(script.source, script.name)});
  }
  return tools::BuildScriptArchive(entries);
}

template <class Base>
class ScriptTestOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    md::LoadSynthetic();
    MainThreadId() = loom::kernel::GetCurrentThreadId();
    Screens() = ScreenManager{};
    Popup() = PopupLayer{};
    UI() = UISystem{};
    FrameTime() = UIFrameTime{};
  }

  // Creates the state over an archive of `scripts`; the boot script is added when missing.
  void Start(std::vector<SourceScript> scripts) {
    bool hasBoot = false;
    for (const SourceScript& script : scripts) {
      hasBoot = hasBoot || script.name == md::Data().kBootScriptName;
    }
    if (!hasBoot) scripts.push_back({md::Data().kBootScriptName, "UIEnums = {}"});
    archive_ = ArchiveOf(scripts);
    Scripts().CreateFromSection(archive_);
  }

  lua_State* L() { return Scripts().L(); }

  // Runs Lua text on the state and returns the global `name` as a number (test inspection).
  double Global(const char* name) {
    lua_getglobal(L(), name);
    const double value = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    return value;
  }
  std::string GlobalText(const char* name) {
    lua_getglobal(L(), name);
    const char* text = lua_tostring(L(), -1);
    std::string value = text != nullptr ? text : "";
    lua_pop(L(), 1);
    return value;
  }
  void Run(const std::string& code) {
    ASSERT_EQ(luaL_dostring(L(), code.c_str()), 0) << lua_tostring(L(), -1);
  }

  std::vector<uint8_t> archive_;
};

class ScriptTest : public ScriptTestOn<::testing::Test> {};

}  // namespace game::testing
