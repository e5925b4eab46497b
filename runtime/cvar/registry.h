// runtime/cvar/registry.h: the flag registry: flags by name, set from the command line, the
// environment, the TOML configuration file and the program, read and set as text, saved.
//
// Precedence. The process applies its sources in the order command line (Init), environment
// (ApplyEnvironment), configuration file (LoadConfig). Each flag remembers which source set it, and
// a source never overrides a value set by a higher one, so whatever that order:
//     program (SetFlagByName) > command line > environment > configuration file > default.
// `--log_level=debug` on the command line therefore wins over a `log_level` that an earlier run
// saved into the file, and a value the player changes in the game wins over all of them.
//
// Environment: the variable of flag `name` is `LOOM_` followed by the name in upper case
// (`fwk_render_scale` is read from `LOOM_FWK_RENDER_SCALE`). A variable that is set but empty sets
// the empty text.
//
// Threads: every operation may be called from any thread. Lock order: the save lock (SaveConfig
// only), then the registry lock, then whatever a flag's own callables take. Set-from-text,
// get-as-text and the validator run under the registry lock and must not call the registry;
// change notifications and log lines are issued after it is released.
//
// Registry::Default() is the process's registry (the runtime's own flags are registered in it on
// first use); the free functions of runtime/cvar/cvar.h work on it. Tests make their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cvar/flag_entry.h"

namespace loom::cvar {

struct FlagSnapshot;

// Where a flag's current value came from, lowest first.
enum class Source : uint8_t {
  kDefault,
  kConfigFile,
  kEnvironment,
  kCommandLine,
  kProgram,
};

class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The process's registry. Never destroyed, so registrars that unregister at exit find it.
  static Registry& Default();

  // Registers a flag. Refused (no value, with a log line) for a name that is malformed or already
  // taken, a malformed group, or an entry without set-from-text or get-as-text. The value is the
  // registration's serial number.
  std::optional<uint64_t> RegisterFlag(FlagEntry entry);
  bool UnregisterFlag(std::string_view name);
  // Changes the registered entry in place (the name stays). False when there is no such flag.
  bool ModifyFlag(std::string_view name, const std::function<void(FlagEntry&)>& modify);
  // Replaces the flag's change notification. False when there is no such flag.
  bool SetChangeNotification(std::string_view name, std::function<void(std::string_view)> notify);

  // The flag's value as text; empty for an unknown name.
  std::string GetFlagByName(std::string_view name) const;
  // Sets the flag from text, as the program. A value refused by the allowed values, the range, the
  // validator or the flag's own parser leaves the old value, is logged, and gives false.
  bool SetFlagByName(std::string_view name, std::string_view text);
  // True when the flag's text differs from its default text.
  bool HasNonDefaultValue(std::string_view name) const;
  // A copy of the registered entry; its callables reach the flag's storage directly.
  std::optional<FlagEntry> FindFlag(std::string_view name) const;
  // Copies of every entry, in registration order.
  std::vector<FlagEntry> ListFlags() const;

  // Puts every flag back to its default text, with the default as its source, as if nothing had
  // set it since registration. No change notification runs and nothing is logged. For a process
  // that starts over without ending (the test main does before every case).
  void RestoreDefaults();

  // Applies the command line (argv[0], the program, is skipped): `--name=value`, `--name value`, a
  // bare `--name` for a boolean flag ("true"; `--name=false` to clear), and `--` after which every
  // argument is positional. A following argument that begins with "--" is never taken as a value.
  // Unknown flags and refused values are logged and skipped; an argument after an unknown flag is
  // then read on its own. Returns the positional arguments in order, empty ones included.
  std::vector<std::string> Init(int argc, const char* const* argv);
  // Applies `LOOM_<NAME>` of every registered flag that has one.
  void ApplyEnvironment();
  // Applies a TOML configuration file. A file that cannot be read (larger than 4 MiB included) or
  // parsed, or whose text the parser may not see (config_text.h), is logged and changes nothing
  // (false). Otherwise each value is applied on its own (refused ones are logged, and so are keys
  // that name no flag) and the result is true. Tables that are not flag groups belong to others
  // (the per-category log levels) and are left alone: `parser_text`, when given, receives the
  // text as the parser read it, so that they read the file once, through the same checks.
  // A value for a check-only flag (FlagEntry::check_only) is applied like any other and named in
  // a warning.
  bool LoadConfig(const std::filesystem::path& path, std::string* parser_text = nullptr);
  // LoadConfig on text already read; `origin` names it in log lines.
  bool LoadConfigText(std::string_view text, std::string_view origin,
                      std::string* parser_text = nullptr);
  // Writes every flag that is not transient, each in its group's table, into the file: keys of the
  // existing file that are not flags, and those of transient flags, are kept; the file is
  // replaced through a temporary file in the same folder, so a failure (logged, false) leaves the
  // old file as it was. Text that does not parse is kept as "<file>.bad" before it is replaced.
  // A file that is a link is read through it (as LoadConfig reads it) and so written through it:
  // the file it leads to is replaced and the link stays; a link that leads nowhere is refused.
  bool SaveConfig(const std::filesystem::path& path);

 private:
  struct Record;
  struct SetResult;

  SetResult Set(std::string_view name, std::string_view text, Source source);
  // Set, then the log line for a refusal and the change notification, unlocked.
  bool SetAndReport(std::string_view name, std::string_view text, Source source);
  // The one line every refused value gets, naming what the flag keeps.
  void ReportRefusal(std::string_view name, std::string_view text, Source source,
                     std::string_view reason, std::string_view kept_text);
  std::optional<FlagType> TypeOf(std::string_view name) const;
  // Every flag's name, group, type and text, taken under one lock.
  std::vector<FlagSnapshot> Snapshot() const;

  mutable std::mutex mutex_;
  std::mutex save_mutex_;
  std::vector<std::unique_ptr<Record>> records_;  // registration order
  std::map<std::string, Record*, std::less<>> by_name_;
  uint64_t next_serial_ = 1;
};

}  // namespace loom::cvar
