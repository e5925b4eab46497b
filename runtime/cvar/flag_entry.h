// runtime/cvar/flag_entry.h: the definition record of one flag, as a registrant hands it to the
// registry (runtime/cvar/registry.h).
//
// A flag is a named value kept by its registrant: the registry never holds the value itself, it
// reaches it through the entry's callables and works with text only. The registrant's set-from-text
// callable is the type check (it refuses text it cannot parse); the registry checks the allowed
// values, the range and the extra validator before it calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loom::cvar {

// The value type codes. The registry needs the type for three things only: a bare `--name` on the
// command line means "true" for a boolean flag, and the configuration file writes booleans and
// numbers as TOML booleans and numbers rather than strings.
enum class FlagType : uint32_t {
  kBool = 0,
  kInt32 = 1,
  kUInt32 = 2,
  kDouble = 5,
  kText = 6,
};

// When a change of the flag takes effect. The registry keeps the value for settings lists; the
// code that reads a flag decides what it does with a change.
using Lifecycle = uint32_t;
namespace lifecycle {
constexpr Lifecycle kStartup = 0;    // read once while the process starts
constexpr Lifecycle kLive = 1;       // read whenever it is used: a change applies at once
constexpr Lifecycle kNextStart = 2;  // a change applies at the next start
}  // namespace lifecycle

struct FlagEntry {
  // Lower-case letters, digits and underscores, starting with a letter: the same name serves as
  // `--name` on the command line, as `LOOM_NAME` in the environment and as a TOML key.
  std::string name;
  FlagType type = FlagType::kText;
  // Where the flag sits in settings lists and in the configuration file: "FWK/Gameplay" is the TOML
  // table [FWK.Gameplay]. Empty puts the flag at the top of the file.
  std::string group;
  std::string description;
  // Parses the text into the registrant's storage; false leaves the storage as it was. Runs with
  // the registry locked, so it must not call the registry.
  std::function<bool(std::string_view text)> set_from_text;
  // The stored value as text. Runs with the registry locked.
  std::function<std::string()> get_as_text;
  // Told the new text after a change, with the registry unlocked (it may call the registry).
  std::function<void(std::string_view text)> on_change;
  Lifecycle lifecycle = lifecycle::kLive;
  std::optional<double> minimum;
  std::optional<double> maximum;
  // When not empty, the only texts the flag takes (compared exactly, case included).
  std::vector<std::string> allowed_values;
  // An extra check before set-from-text runs; empty means none. Runs with the registry locked.
  std::function<bool(std::string_view text)> validate;
  // The default as text: the text the storage starts with.
  std::string default_value;
  // A transient flag is never written to the configuration file; a save leaves what the file
  // holds for it as it was.
  bool transient = false;
  // A flag for a check's one run (a scripted walk, a frame dump, the fixed frame step): it is
  // transient too, and a configuration file that sets it is named in a warning, since every start
  // from that file would then run as the check does.
  bool check_only = false;
};

}  // namespace loom::cvar
