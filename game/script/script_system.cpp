/*
 * Owns the Lua state and is the way scripts get loaded, run and called. LoadChunk gathers the
 * bytes into chunk_, converts a compiled chunk to the host's format and hands it to Lua;
 * RunLoadedChunk then runs it and reports errors. CallGlobal calls functions the scripts have
 * defined, and RegisterBindings gives scripts access to C++ functions. CreateState must come
 * first, and MayUseState guards use of the state by thread and lock. Repeated failures are counted
 * per script and function, so that the log gets one line for them.
 */
#include "game/script/script_system.h"

#include <fmt/format.h>

#include <exception>
#include <lua.hpp>

#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/port/script_load.h"
#include "game/script/chunk_converter.h"
#include "game/script/port_hooks.h"
#include "game/script/script_libraries.h"
#include "game/script/ui_lock.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"

namespace game {
namespace {

// The graphics page runs the options script, which the port patches as it streams.
constexpr std::string_view kGraphicsPageScript = "Options\\Graphics.lua";
constexpr std::string_view kOptionsPageScript = "Options\\Options.lua";

ScriptSystem g_scriptSystem;

// Nothing may reach this: every call into Lua is protected. If something does, say so before
// Lua ends the process.
int Panic(lua_State* state) {
  const char* message = lua_tostring(state, -1);
  LOOM_LOG_CRITICAL("script", "Unprotected script error: {}", message != nullptr ? message : "?");
  loom::logging::FlushLogging();
  return 0;
}

std::string TopMessage(lua_State* state) {
  const char* text = lua_tostring(state, -1);
  // lua_tostring gives null for values such as tables, so error({}) is reported as "(a table error
  // value)".
  return text != nullptr ? text : fmt::format("(a {} error value)", luaL_typename(state, -1));
}

struct ChunkReadState {
  const std::vector<uint8_t>* bytes;
  bool done;
};

const char* ReadWholeChunk(lua_State*, void* data, size_t* size) {
  auto* state = static_cast<ChunkReadState*>(data);
  // lua_load keeps asking for pieces until it gets none: the first call hands over the whole
  // buffer, the second ends the chunk.
  if (state->done || state->bytes->empty()) {
    *size = 0;
    return nullptr;
  }
  state->done = true;
  *size = state->bytes->size();
  return reinterpret_cast<const char*>(state->bytes->data());
}

bool IsConsoleLayout(const ChunkFormat& format) {
  return format.bigEndian && format.intSize == 4 && format.sizeTSize == 4 &&
         format.instructionSize == 4;
}

int GuardedBinding(lua_State* state) {
  const auto* binding = static_cast<const Binding*>(lua_touserdata(state, lua_upvalueindex(1)));
  const int base = lua_gettop(state);
  // A C++ exception must not travel through Lua's C frames, so it ends here as a log line.
  try {
    return binding->function(state);
  } catch (const std::exception& failure) {
    LOOM_LOG_ERROR("script", "The binding {} failed: {}", binding->name, failure.what());
  }
  // Drops whatever the binding had pushed before it failed; the script gets no result.
  lua_settop(state, base);
  return 0;
}

int PrintToLog(lua_State* state) {
  const int count = lua_gettop(state);
  std::string line;
  // tostring stays on top of the arguments for the whole loop: each pass calls a copy of it and
  // pops the text, so index -1 is the function again.
  lua_getglobal(state, "tostring");
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(state, -1);
    lua_pushvalue(state, i);
    lua_call(state, 1, 1);
    const char* text = lua_tostring(state, -1);
    if (i > 1) line += '\t';
    line += text != nullptr ? text : "?";
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  LOOM_LOG_DEBUG("script", "{}", line);
  return 0;
}

struct ProtectedWork {
  const std::function<void(lua_State*)>* work;
  std::string failure;
};

int RunWork(lua_State* state) {
  auto* work = static_cast<ProtectedWork*>(lua_touserdata(state, 1));
  // lua_cpcall passes the job as the only argument; popping it gives the work an empty stack.
  lua_pop(state, 1);
  try {
    (*work->work)(state);
  } catch (const std::exception& failure) {
    // The text is carried back in the job, because a C++ exception must not cross lua_cpcall.
    work->failure = failure.what();
  }
  return 0;
}

}  // namespace

ScriptSystem& Scripts() { return g_scriptSystem; }

ScriptSystem::~ScriptSystem() {
  if (state_ != nullptr) {
    lua_close(state_);
  }
}

void ScriptSystem::Create() {
  std::span<const uint8_t> section;
  uint32_t address = 0;
  uint32_t size = 0;
  const loom::kernel::KernelState* kernel = loom::kernel::KernelState::current();
  if (loom::kernel::XGetModuleSection(loom::kernel::GetModuleHandle(nullptr),
                                      md::Data().kScriptSectionName.c_str(), &address, &size) &&
      kernel != nullptr && kernel->memory() != nullptr) {
    section = {kernel->memory()->Translate(address), size};
  }
  // If the section was not found the span is still empty, which leaves the archive without entries
  // and leads to the error loop below.
  archive_.Attach(section);
  // Without its screen scripts the game would run as a blank screen: the module is damaged.
  if (archive_.entry_count() == 0) {
    DiscErrorLoop("the game module's script archive is missing or empty");
  }
  CreateState();
}

void ScriptSystem::CreateFromSection(std::span<const uint8_t> section) {
  // Unlike Create, this goes on with an empty archive and still makes a state.
  archive_.Attach(section);
  CreateState();
}

void ScriptSystem::CreateState() {
  // The failure counts belong to the state being closed; the new one reports its first failures in
  // full.
  repeated_failures_.clear();
  if (state_ != nullptr) {
    lua_close(state_);
  }
  state_ = luaL_newstate();
  lua_atpanic(state_, Panic);
  // The boot script sees a bare state: no library is open yet.
  DoFile(md::Data().kBootScriptName);
  // DoFile leaves the chunk's results, or nothing after a failure, on the stack.
  lua_settop(state_, 0);
  OpenLibraries();
}

void ScriptSystem::OpenLibraries() {
  if (!MayUseState("OpenLibraries")) return;
  for (const std::string& name : md::Data().kScriptLibraryNames) {
    if (name.empty()) continue;
    lua_CFunction open = FindLibraryOpener(name);
    if (open == nullptr) {
      LOOM_LOG_WARN("script", "The script library {} is not known; it is not opened", name);
      continue;
    }
    // Through a call, as Lua expects: the stock io and package openers rely on running as
    // a function with their own environment.
    lua_pushcfunction(state_, open);
    lua_pushstring(state_, name.c_str());
    if (lua_pcall(state_, 1, 0, 0) != 0) {
      LOOM_LOG_ERROR("script", "Opening the script library {} failed: {}", name,
                     TopMessage(state_));
    }
    lua_settop(state_, 0);
    // Opening base installs Lua's own print, so the replacement has to come after it.
    if (name == "base") {
      lua_pushcfunction(state_, PrintToLog);
      lua_setglobal(state_, "print");
    }
  }
}

bool ScriptSystem::GatherChunk(std::string_view name, std::string* error) {
  uint8_t piece[ScriptArchive::kPieceSize];
  size_t count = 0;
  // Replacement text wins over the archive. It is taken as it comes; PatchScriptChunk is applied
  // only to pieces inflated from the archive.
  if (ReadPatchedScriptChunk(piece, &count)) {
    chunk_.clear();
    while (count > 0) {
      if (chunk_.size() + count > ScriptArchive::kMaxInflatedSize) {
        *error = fmt::format("{}: the replacement text is too long", name);
        return false;
      }
      chunk_.insert(chunk_.end(), piece, piece + std::min(count, sizeof(piece)));
      if (!ReadPatchedScriptChunk(piece, &count)) break;
    }
    return true;
  }
  const int32_t index = archive_.Find(name);
  if (index < 0) {
    *error = fmt::format("no script {}", name);
    return false;
  }
  return archive_.Inflate(static_cast<size_t>(index), chunk_, error,
                          [](uint8_t* bytes, size_t size) { PatchScriptChunk(bytes, size); });
}

int ScriptSystem::LoadChunk(std::string_view requested) {
  // This is the one failure that leaves no message on the stack; each later one pushes exactly
  // one.
  if (!MayUseState("LoadChunk")) return LUA_ERRRUN;
  std::string& name = load_name_;
  name.assign(requested);
  ResetUiScriptState(name);
  if (std::optional<std::string> replacement = BeginUiScript(name)) {
    name = std::move(*replacement);
  }
  // By now BeginUiScript has seen the requested name; from here on the options page's file is
  // loaded and named in errors.
  if (name == kGraphicsPageScript) {
    name.assign(kOptionsPageScript);
  }
  std::string error;
  int status = 0;
  // Source text goes to Lua straight from chunk_; only a compiled chunk is redirected to
  // converted_.
  const std::vector<uint8_t>* bytes = &chunk_;
  if (!GatherChunk(name, &error)) {
    status = LUA_ERRFILE;
  } else if (IsBinaryChunk(chunk_)) {
    const std::optional<ChunkFormat> format = ReadChunkHeader(chunk_, &error);
    if (!format || !IsConsoleLayout(*format)) {
      if (format) error = ChunkHeaderText(chunk_) + ": not the console's layout";
      error = fmt::format("{}: {}", name, error);
      status = LUA_ERRSYNTAX;
    } else if (ChunkConversion toHost{HostChunkFormat(), std::nullopt};
               !ConvertChunk(chunk_, toHost, converted_, &error)) {
      error = fmt::format("{}: {}", name, error);
      status = LUA_ERRSYNTAX;
    } else {
      bytes = &converted_;
    }
  }
  if (status == 0) {
    ChunkReadState read{bytes, false};
    // The leading @ tells Lua that the name is a file name, not source text, when it builds error
    // messages.
    chunk_name_.assign("@").append(name);
    status = lua_load(state_, ReadWholeChunk, &read, chunk_name_.c_str());
  } else {
    // Makes a failed gather or conversion look like a failed lua_load: a nonzero status with one
    // message on top.
    lua_pushlstring(state_, error.data(), error.size());
  }
  // Reached on success and failure alike, so that each BeginUiScript above is matched.
  EndUiScript();
  return status;
}

int ScriptSystem::RunLoadedChunk(int status, std::string_view chunk) {
  // The caller's name may be the screen manager's or the popup layer's own, which the chunk can
  // replace while it runs: the reports name the script that ran.
  const std::string name(chunk);
  if (status == 0) {
    // LUA_MULTRET keeps all the chunk's results on the stack; RunFile drops them, DoFile does not.
    status = lua_pcall(state_, 0, LUA_MULTRET, 0);
    if (status == 0) {
      ReportSuccess(name, "main chunk");
      return 0;
    }
  }
  // The text is copied before the stack changes, since Lua owns the string behind it.
  const std::string message = TopMessage(state_);
  ReportFailure(name, status == LUA_ERRRUN ? "main chunk" : "load", message);
  lua_getglobal(state_, "OnScriptError");
  if (lua_type(state_, -1) == LUA_TFUNCTION) {
    // The stack holds message, function; the insert makes it function, message, so the message
    // becomes the handler's argument.
    lua_insert(state_, -2);
    if (lua_pcall(state_, 1, 0, 0) != 0) {
      LOOM_LOG_ERROR("script", "{}: OnScriptError failed: {}", name, TopMessage(state_));
      lua_pop(state_, 1);
    }
  } else {
    // Removes both the value that is not a function and the error message.
    lua_pop(state_, 2);
  }
  return status;
}

int ScriptSystem::DoFile(std::string_view name) {
  const int status = LoadChunk(name);
  // When the state may not be used, LoadChunk has pushed nothing, so RunLoadedChunk must not go on
  // to read the stack.
  if (!MayUseState("DoFile")) return status;
  return RunLoadedChunk(status, name);
}

int ScriptSystem::RunFile(std::string_view name) {
  if (!MayUseState("RunFile")) return LUA_ERRRUN;
  const int top = lua_gettop(state_);
  const int status = DoFile(name);
  lua_settop(state_, top);
  return status;
}

void ScriptSystem::RunInitScript(uint32_t value) {
  if (!MayUseState("RunInitScript")) return;
  RunFile(md::Data().kInitScriptName);
  CallGlobal(md::Data().kInitScriptName, "InitUI", [value](lua_State* state) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
    return 1;
  });
}

bool ScriptSystem::CallGlobal(std::string_view caller, std::string_view global,
                              const std::function<int(lua_State*)>& push, bool optional) {
  if (state_ == nullptr || !MayUseState(global)) return false;
  // Held by value: a call that switches screens or opens a popup replaces the name the caller
  // passed, and a failure must name the script whose function failed.
  const std::string script(caller);
  const int top = lua_gettop(state_);
  lua_pushlstring(state_, global.data(), global.size());
  // A raw read ignores a metatable on the globals, so the lookup cannot run script code outside
  // the protected call.
  lua_rawget(state_, LUA_GLOBALSINDEX);
  // A missing optional function counts as success; without the flag the call on nil fails and is
  // reported.
  if (optional && lua_type(state_, -1) != LUA_TFUNCTION) {
    lua_settop(state_, top);
    return true;
  }
  // push runs with the function already on the stack and must return exactly the number of values
  // it pushed.
  const int count = push ? push(state_) : 0;
  const bool ok = lua_pcall(state_, count, 0, 0) == 0;
  if (ok) {
    ReportSuccess(script, global);
  } else {
    ReportFailure(script, global, TopMessage(state_));
  }
  lua_settop(state_, top);
  return ok;
}

bool ScriptSystem::RunProtected(std::string_view what,
                                const std::function<void(lua_State*)>& work) {
  if (state_ == nullptr || !MayUseState(what)) return false;
  const int top = lua_gettop(state_);
  ProtectedWork job{&work, {}};
  const int status = lua_cpcall(state_, RunWork, &job);
  // A Lua error shows in the status, a C++ exception in job.failure; either one makes the result
  // false.
  bool ok = status == 0 && job.failure.empty();
  if (status != 0) {
    LOOM_LOG_ERROR("script", "{} failed: {}", what, TopMessage(state_));
  } else if (!job.failure.empty()) {
    LOOM_LOG_ERROR("script", "{} failed: {}", what, job.failure);
  }
  lua_settop(state_, top);
  return ok;
}

bool ScriptSystem::MayUseState(std::string_view what) const {
  // The main thread passes without the lock; any other thread must hold the UI lock.
  if (loom::kernel::GetCurrentThreadId() == MainThreadId() || UILock().IsHeldByCurrentThread()) {
    return true;
  }
  LOOM_LOG_ERROR("script", "{}: the script state was used off the main thread without the UI lock",
                 what);
  return false;
}

void ScriptSystem::ReportFailure(std::string_view script, std::string_view global,
                                 std::string_view message) {
  // The line break keeps pairs apart that would otherwise join alike, such as "a" with "bc" and
  // "ab" with "c".
  const std::string key = fmt::format("{}\n{}", script, global);
  auto found = repeated_failures_.find(key);
  if (found != repeated_failures_.end()) {
    // A function that fails on every frame logs once and is then only counted.
    ++found->second;
    return;
  }
  repeated_failures_.emplace(key, 0);
  LOOM_LOG_ERROR("script", "{}: {} failed: {}", script, global, message);
}

void ScriptSystem::ReportSuccess(std::string_view script, std::string_view global) {
  // Skips building a key in the usual case, as this runs after each successful call.
  if (repeated_failures_.empty()) return;
  const std::string key = fmt::format("{}\n{}", script, global);
  auto found = repeated_failures_.find(key);
  if (found == repeated_failures_.end()) return;
  // Four failures in a row leave a count of 3, reported as 3 more times; a single failure ends
  // without a further line.
  if (found->second > 0) {
    LOOM_LOG_INFO("script", "{}: {} failed {} more times before it succeeded", script, global,
                  found->second);
  }
  // With the entry gone, the next failure of this function is logged in full again.
  repeated_failures_.erase(found);
}

void RegisterBindings(lua_State* state, const char* library, std::span<const Binding> bindings) {
  lua_getglobal(state, library);
  // A table already under this name is kept and extended, so its other fields survive.
  if (lua_type(state, -1) != LUA_TTABLE) {
    lua_pop(state, 1);
    lua_createtable(state, 0, static_cast<int>(bindings.size()));
    lua_pushvalue(state, -1);
    lua_setglobal(state, library);
  }
  for (const Binding& binding : bindings) {
    // Only the address goes into the closure, where GuardedBinding reads it back as upvalue 1 on
    // each call.
    lua_pushlightuserdata(state, const_cast<Binding*>(&binding));
    lua_pushcclosure(state, GuardedBinding, 1);
    // lua_setfield pops the closure, which leaves the library table on top for the next binding.
    lua_setfield(state, -2, binding.name);
  }
  lua_pop(state, 1);
}

}  // namespace game
