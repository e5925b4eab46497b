// Shared pieces of the UI tests: a Lua state, a chunk runner and a table pushed from a chunk.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>

#include "game/module_data.h"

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

}  // namespace game::testing
