/*
 * Keeps the flag records and carries out reads and sets by name under one mutex. A set ranks its
 * source, runs the registry's checks and then the flag's own parser, and returns a result; logging
 * and notification work from that result once the lock is released. A vector owns the records in
 * registration order and a map by name points to them, so the two must change together. The mutex
 * is not recursive: a callable that runs under it and calls back into the registry would deadlock.
 */
#include "runtime/cvar/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry_record.h"
#include "runtime/cvar/report.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/logging/logging.h"

namespace loom::cvar {

namespace {

bool IsValidFlagName(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Groups are '/'-separated paths of table names; an empty group is the top level.
bool IsValidFlagGroup(std::string_view group) {
  if (group.empty()) {
    return true;
  }
  size_t start = 0;
  while (true) {
    const size_t slash = group.find('/', start);
    // For the last part slash is npos, and substr clips the oversized count to the end of the
    // text. "/FWK", "FWK/" and "FWK//Gameplay" each yield an empty part and are refused.
    if (group.substr(start, slash - start).empty()) {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
}

std::string_view FlagTypeDescription(FlagType type) {
  switch (type) {
    case FlagType::kBool:
      return "true or false";
    case FlagType::kInt32:
      return "an integer";
    case FlagType::kUInt32:
      return "a whole number of zero or more";
    case FlagType::kDouble:
      return "a number";
    case FlagType::kText:
      break;
  }
  return "a valid value";
}

std::string_view SourceDescription(Source source) {
  switch (source) {
    case Source::kDefault:
      return "default";
    case Source::kConfigFile:
      return "configuration file";
    case Source::kEnvironment:
      return "environment";
    case Source::kCommandLine:
      return "command line";
    case Source::kProgram:
      break;
  }
  return "program";
}

// Why the registry itself refuses `text` for `entry` (allowed values, range, validator); empty when
// it does not. The flag's own parser has the last word after this.
std::string RegistryRefusal(const FlagEntry& entry, std::string_view text) {
  if (!entry.allowed_values.empty() &&
      std::find(entry.allowed_values.begin(), entry.allowed_values.end(), text) ==
          entry.allowed_values.end()) {
    std::string list;
    for (const std::string& allowed : entry.allowed_values) {
      list += fmt::format("{}\"{}\"", list.empty() ? "" : ", ", allowed);
    }
    return fmt::format("not one of {}", list);
  }
  // One bound is enough to require a number, whatever the flag's type. Both bounds are inclusive:
  // with a range of 0.5 to 2, "2" passes and "2.5" is refused.
  if (entry.minimum || entry.maximum) {
    const std::optional<double> number = ParseDoubleText(text);
    if (!number) {
      return "not a number";
    }
    if ((entry.minimum && *number < *entry.minimum) ||
        (entry.maximum && *number > *entry.maximum)) {
      return fmt::format("outside {} to {}",
                         entry.minimum ? FormatFlagValue(*entry.minimum) : "any",
                         entry.maximum ? FormatFlagValue(*entry.maximum) : "any");
    }
  }
  if (entry.validate && !entry.validate(text)) {
    return "refused by the flag's check";
  }
  return {};
}

}  // namespace

Registry::Registry() = default;
Registry::~Registry() = default;

Registry& Registry::Default() {
  static Registry* const registry = [] {
    auto* created = new Registry;
    // The new registry is passed in directly; reaching it through Default() here would re-enter
    // the initialization of this static while it is still running.
    RegisterRuntimeFlags(*created);
    return created;
  }();
  return *registry;
}

std::optional<uint64_t> Registry::RegisterFlag(FlagEntry entry) {
  // A copy, because the entry is moved into the record while the name is still needed as the map
  // key and for the warning.
  const std::string name = entry.name;
  std::string_view problem;
  std::optional<uint64_t> serial;
  if (!IsValidFlagName(name)) {
    problem = "the name must be lower-case letters, digits and underscores";
  } else if (!IsValidFlagGroup(entry.group)) {
    problem = "malformed group";
  } else if (!entry.set_from_text || !entry.get_as_text) {
    problem = "no way to set or read its value";
  } else {
    std::lock_guard lock(mutex_);
    if (by_name_.find(name) != by_name_.end()) {
      problem = "a flag of that name exists";
    } else {
      auto record = std::make_unique<Record>();
      record->entry = std::move(entry);
      record->serial = next_serial_++;
      serial = record->serial;
      // The map keeps a plain pointer. It stays valid when the vector grows or closes a gap,
      // because each record has its own heap allocation.
      by_name_.emplace(name, record.get());
      records_.push_back(std::move(record));
    }
  }
  if (!serial) {
    ReportWarning(fmt::format("Flag '{}' not registered: {}", logging::EchoText(name), problem));
  }
  return serial;
}

bool Registry::UnregisterFlag(std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) {
    return false;
  }
  // Taken before the map entry is erased, which invalidates the iterator. Erasing from the vector
  // then destroys the record.
  const Record* record = found->second;
  by_name_.erase(found);
  records_.erase(std::find_if(records_.begin(), records_.end(),
                              [record](const auto& held) { return held.get() == record; }));
  return true;
}

bool Registry::ModifyFlag(std::string_view name, const std::function<void(FlagEntry&)>& modify) {
  std::lock_guard lock(mutex_);
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) {
    return false;
  }
  FlagEntry& entry = found->second->entry;
  std::string kept_name = entry.name;
  // Runs under the lock, so it must not call the registry. The current value is not tested against
  // changed limits; they count from the next set.
  modify(entry);
  // The name is the record's key in the registry.
  entry.name = std::move(kept_name);
  return true;
}

bool Registry::SetChangeNotification(std::string_view name,
                                     std::function<void(std::string_view)> notify) {
  std::lock_guard lock(mutex_);
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) {
    return false;
  }
  found->second->entry.on_change = std::move(notify);
  return true;
}

std::string Registry::GetFlagByName(std::string_view name) const {
  {
    // The inner block ends the lock before the debug line below is issued.
    std::lock_guard lock(mutex_);
    const auto found = by_name_.find(name);
    if (found != by_name_.end()) {
      return found->second->entry.get_as_text();
    }
  }
  ReportDebug(fmt::format("No flag '{}' to read", logging::EchoText(name)));
  return {};
}

bool Registry::SetFlagByName(std::string_view name, std::string_view text) {
  return SetAndReport(name, text, Source::kProgram);
}

bool Registry::HasNonDefaultValue(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = by_name_.find(name);
  return found != by_name_.end() &&
         found->second->entry.get_as_text() != found->second->entry.default_value;
}

std::optional<FlagEntry> Registry::FindFlag(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) {
    return std::nullopt;
  }
  return found->second->entry;
}

std::vector<FlagEntry> Registry::ListFlags() const {
  std::lock_guard lock(mutex_);
  std::vector<FlagEntry> entries;
  entries.reserve(records_.size());
  for (const auto& record : records_) {
    entries.push_back(record->entry);
  }
  return entries;
}

Registry::SetResult Registry::Set(std::string_view name, std::string_view text, Source source) {
  SetResult result;
  std::lock_guard lock(mutex_);
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) {
    result.outcome = SetResult::Outcome::kUnknown;
    return result;
  }
  Record& record = *found->second;
  const FlagEntry& entry = record.entry;
  // Read before any decision, since the log lines for outranked and refused values both quote the
  // text the flag keeps.
  result.old_text = entry.get_as_text();
  // An equal source may set again, so with `--x=1 --x=2` the last one stands. A lower source stops
  // here before its text is checked, so a malformed value from it is not reported as refused.
  if (source < record.source) {
    result.outcome = SetResult::Outcome::kOutranked;
    return result;
  }
  result.reason = RegistryRefusal(entry, text);
  // The parser both checks and stores, so it runs last, and only when the registry has no
  // objection.
  if (result.reason.empty() && !entry.set_from_text(text)) {
    result.reason = fmt::format("not {}", FlagTypeDescription(entry.type));
  }
  if (!result.reason.empty()) {
    result.outcome = SetResult::Outcome::kRefused;
    return result;
  }
  // Recorded even when the text does not change: setting a flag to its present value still shuts
  // out lower sources afterwards.
  record.source = source;
  result.outcome = SetResult::Outcome::kSet;
  // Read back rather than taken from the argument, because the flag may write it differently. A
  // bool that holds "true" and is set from "1" still reads "true", so no notification follows.
  result.new_text = entry.get_as_text();
  if (result.new_text != result.old_text && entry.on_change) {
    // Copied out so that it can run after the lock is released, even if the flag is unregistered
    // in the meantime.
    result.notify = entry.on_change;
  }
  return result;
}

void Registry::ReportRefusal(std::string_view name, std::string_view text, Source source,
                             std::string_view reason, std::string_view kept_text) {
  ReportWarning(fmt::format("Flag {}: value \"{}\" from the {} refused ({}); it stays \"{}\"", name,
                            logging::EchoText(text), SourceDescription(source), reason,
                            logging::EchoText(kept_text)));
}

bool Registry::SetAndReport(std::string_view name, std::string_view text, Source source) {
  SetResult result = Set(name, text, source);
  switch (result.outcome) {
    case SetResult::Outcome::kUnknown:
      ReportWarning(fmt::format("Unknown flag '{}' not set", logging::EchoText(name)));
      return false;
    case SetResult::Outcome::kRefused:
      ReportRefusal(name, text, source, result.reason, result.old_text);
      return false;
    case SetResult::Outcome::kOutranked:
      ReportDebug(
          fmt::format("Flag {}: value \"{}\" from the {} ignored; \"{}\" was given by a "
                      "source that ranks higher",
                      name, logging::EchoText(text), SourceDescription(source),
                      logging::EchoText(result.old_text)));
      // Being outranked is not an error for the caller. SetFlagByName never gets here, as no
      // source ranks above the program.
      return true;
    case SetResult::Outcome::kSet:
      break;
  }
  // Empty when the text did not change or the flag has no notification. It runs on the calling
  // thread.
  if (result.notify) {
    result.notify(result.new_text);
  }
  return true;
}

void Registry::RestoreDefaults() {
  std::lock_guard lock(mutex_);
  for (const auto& record : records_) {
    // Goes straight to the flag's parser, past the allowed values, the range and the validator.
    record->entry.set_from_text(record->entry.default_value);
    // Without this reset, a flag once set by the program would go on outranking the command line
    // and the file after the restart.
    record->source = Source::kDefault;
  }
}

std::optional<FlagType> Registry::TypeOf(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) {
    return std::nullopt;
  }
  return found->second->entry.type;
}

std::vector<FlagSnapshot> Registry::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<FlagSnapshot> states;
  states.reserve(records_.size());
  for (const auto& record : records_) {
    const FlagEntry& entry = record->entry;
    // Check-only flags are marked transient here too, so users of the snapshot have one field to
    // test.
    states.push_back({entry.name, entry.group, entry.type, entry.get_as_text(),
                      entry.transient || entry.check_only});
  }
  return states;
}

}  // namespace loom::cvar
