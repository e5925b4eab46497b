// game/script/script_system.h: the game's one Lua state and the loading and running of the
// archive's scripts. The state is used only on the game's main thread, or by a thread that holds
// the UI lock; any other use is refused with an error line. Every failed call logs one error
// line in the "script" category naming the script, the global and the message; a call that
// fails again and again (an entry function retried each frame) logs once, then how often it
// failed once it stops failing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/script/script_archive.h"

struct lua_State;

namespace game {

class ScriptSystem {
 public:
  ScriptSystem() = default;
  // The game's system lives until the process ends; tests make and drop their own.
  ~ScriptSystem();
  ScriptSystem(const ScriptSystem&) = delete;
  ScriptSystem& operator=(const ScriptSystem&) = delete;

  // Finds the archive in the module's script section, creates the state, runs the boot script
  // on the bare state, then opens the libraries. A module whose archive is missing or holds no
  // script is damaged data: the disc-error screen ends the title.
  void Create();
  // The same over section bytes the caller keeps alive.
  void CreateFromSection(std::span<const uint8_t> section);
  // Opens the module's library list in order; a name this build does not know is logged and
  // skipped. Each open runs protected.
  void OpenLibraries();

  lua_State* L() const { return state_; }
  // Hands in a bare state the caller owns and closes (null takes it back); for code that only
  // reads and sets script globals, as the catalogue's tests do.
  void AdoptState(lua_State* state) { state_ = state; }
  ScriptArchive& archive() { return archive_; }

  // Pushes the compiled chunk of `name` as a function and returns 0, or pushes the error text
  // and returns a Lua error status.
  int LoadChunk(std::string_view name);
  // LoadChunk, then RunLoadedChunk; values the chunk returns stay on the stack.
  int DoFile(std::string_view name);
  // Runs the function a load left on the stack, or reports the load's error (to the global
  // OnScriptError when it is a function, called protected).
  int RunLoadedChunk(int status, std::string_view name);
  // DoFile with the stack left as it was.
  int RunFile(std::string_view name);
  // The init script, then its global InitUI with `value`, protected.
  void RunInitScript(uint32_t value);

  // Calls the global `global` protected, with the arguments `push` pushes (it returns their
  // count). A value that is not a function counts as a failed call unless `optional` is set,
  // when it is skipped. The stack is left as it was. `script` names the caller in log lines.
  bool CallGlobal(std::string_view script, std::string_view global,
                  const std::function<int(lua_State*)>& push = {}, bool optional = false);

  // C++ work on the state outside bindings (registering constants, reading tables) runs here,
  // protected: a Lua error inside it is logged under `what` and the stack is restored.
  bool RunProtected(std::string_view what, const std::function<void(lua_State*)>& work);

  // Whether this thread may use the state now; logs an error line naming `what` when not.
  bool MayUseState(std::string_view what) const;

 private:
  // The state over the attached archive: the boot script on the bare state, then the libraries.
  void CreateState();
  void ReportFailure(std::string_view script, std::string_view global, std::string_view message);
  void ReportSuccess(std::string_view script, std::string_view global);
  bool GatherChunk(std::string_view name, std::string* error);

  ScriptArchive archive_;
  lua_State* state_ = nullptr;
  std::vector<uint8_t> chunk_;      // the inflated entry, kept so a steady load allocates nothing
  std::vector<uint8_t> converted_;  // the entry in the host's chunk layout
  std::string load_name_;           // the script being loaded and its chunk name, kept likewise
  std::string chunk_name_;
  std::map<std::string, uint32_t, std::less<>> repeated_failures_;
};

// g_scriptSystem.
ScriptSystem& Scripts();

// A script library function. Registered through RegisterBindings, which wraps each one: a C++
// exception it throws is logged with the binding's name and the script sees no results.
struct Binding {
  const char* name;
  int (*function)(lua_State*);
};
// Sets the bindings as fields of a new global table `library` (or of an existing one).
void RegisterBindings(lua_State* state, const char* library, std::span<const Binding> bindings);

}  // namespace game
