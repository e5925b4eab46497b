// runtime/cvar/registry_record.h: the registry's private records, shared by its source files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/cvar/registry.h"

namespace loom::cvar {

struct FlagSnapshot {
  std::string name;
  std::string group;
  FlagType type = FlagType::kText;
  std::string text;
  bool transient = false;
};

struct Registry::Record {
  FlagEntry entry;
  Source source = Source::kDefault;
  uint64_t serial = 0;
};

struct Registry::SetResult {
  enum class Outcome { kSet, kOutranked, kUnknown, kRefused };
  Outcome outcome = Outcome::kUnknown;
  std::string reason;    // why a value was refused
  std::string old_text;  // the value before (and, when refused, after) the call
  std::string new_text;
  std::function<void(std::string_view)> notify;  // set only when the text changed
};

}  // namespace loom::cvar
