// Shared pieces of the UI tests: a Lua state, a chunk runner and a table pushed from a chunk.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/module_data.h"
#include "game/script/script_message.h"

namespace game::testing {

class LuaState {
 public:
  LuaState() : state_(luaL_newstate()) {
    luaL_openlibs(state_.get());
    lua_settop(state_.get(), 0);
  }
  lua_State* get() const { return state_.get(); }

  // Runs a chunk; the test fails on a script error.
  void Run(const std::string& chunk) {
    ASSERT_EQ(luaL_dostring(state_.get(), chunk.c_str()), 0) << lua_tostring(state_.get(), -1);
  }
  // Leaves the value of the expression on top of the stack.
  void Push(const std::string& expression) {
    ASSERT_EQ(luaL_dostring(state_.get(), ("return " + expression).c_str()), 0)
        << lua_tostring(state_.get(), -1);
  }

 private:
  struct Closer {
    void operator()(lua_State* s) const { lua_close(s); }
  };
  std::unique_ptr<lua_State, Closer> state_;
};

// UTF-16 little-endian bytes with a byte-order mark, as the language files are stored.
inline std::vector<uint8_t> Utf16File(std::u16string_view text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// Loads an element from a table expression as Buttons.AddButton does: the common properties,
// then the type's own keys; the loaders must leave the stack as they found it.
template <typename Element>
void LoadElement(LuaState& lua, Element& element, uint32_t type, const std::string& table) {
  lua.Push(table);
  element.LoadCommonProperties(lua.get(), type);
  element.LoadFromTable(lua.get());
  EXPECT_EQ(lua_gettop(lua.get()), 1) << "the loader leaves the stack as it was";
  lua_pop(lua.get(), 1);
}

// A queued script message as the element lists hand it on.
inline ScriptMessage Message(std::string_view name, float pad = 0.0f, float data = 0.0f) {
  ScriptMessage m;
  name.copy(m.name.data(), m.name.size() - 1);
  m.pad = pad;
  m.data = data;
  return m;
}

}  // namespace game::testing
