// The TOML configuration file: flags sit in the tables of their groups ("FWK/Gameplay" is
// [FWK.Gameplay]); booleans and numbers are TOML booleans and numbers, everything else a string.
// Tables that are not groups of registered flags belong to others and are neither read nor lost.
#include <fmt/format.h>
#include <toml++/toml.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/cvar/config_text.h"
#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry.h"
#include "runtime/cvar/registry_record.h"
#include "runtime/cvar/report.h"
#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/logging/logging.h"

namespace loom::cvar {

namespace {

// A configuration file is a few kilobytes; anything near this is not one.
constexpr uintmax_t kMaxConfigFileBytes = 4u << 20;

using ConfigKeyPath = std::vector<std::string>;

ConfigKeyPath SplitFlagGroup(std::string_view group) {
  ConfigKeyPath path;
  size_t start = 0;
  while (!group.empty()) {
    const size_t slash = group.find('/', start);
    path.emplace_back(group.substr(start, slash - start));
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return path;
}

std::string DottedConfigKey(const ConfigKeyPath& path, std::string_view key) {
  std::string dotted;
  for (const std::string& part : path) {
    dotted += part;
    dotted += '.';
  }
  dotted += key;
  return dotted;
}

// Which tables hold flags (every group and the tables above it) and which keys are flags.
class ConfigLayout {
 public:
  explicit ConfigLayout(const std::vector<FlagSnapshot>& flags) {
    prefixes_.insert(ConfigKeyPath{});
    for (const FlagSnapshot& flag : flags) {
      types_.emplace(flag.name, flag.type);
      ConfigKeyPath prefix;
      for (std::string& part : SplitFlagGroup(flag.group)) {
        prefix.push_back(std::move(part));
        prefixes_.insert(prefix);
      }
    }
  }

  bool HoldsFlags(const ConfigKeyPath& path) const { return prefixes_.count(path) != 0; }
  bool IsFlag(std::string_view name) const { return types_.find(name) != types_.end(); }
  FlagType TypeOf(std::string_view name) const { return types_.find(name)->second; }

 private:
  std::set<ConfigKeyPath> prefixes_;
  std::map<std::string, FlagType, std::less<>> types_;
};

// A value of the file for one flag: its text, and why it is refused before the flag sees it.
struct ConfigValue {
  std::string name;
  std::string text;
  std::string refusal;
};

// A TOML float for a whole-number flag is taken when it is a whole number a double holds
// exactly; its integer text then meets the flag's own checks. Any other would reach the flag's
// parser as "1.5e+300" and be read as its leading digits.
constexpr double kLargestExactWhole = 9007199254740992.0;  // 2^53

std::optional<std::string> ConfigValueAsText(const toml::node& node, FlagType type,
                                             std::string& refusal) {
  if (const auto* text = node.as_string()) {
    return text->get();
  }
  if (const auto* integer = node.as_integer()) {
    return fmt::format("{}", integer->get());
  }
  if (const auto* number = node.as_floating_point()) {
    const double value = number->get();
    if (type == FlagType::kInt32 || type == FlagType::kUInt32) {
      if (std::isfinite(value) && std::trunc(value) == value &&
          std::fabs(value) <= kLargestExactWhole) {
        return fmt::format("{}", static_cast<int64_t>(value));
      }
      refusal = std::isfinite(value) && std::trunc(value) == value ? "too large for its type"
                                                                   : "not a whole number";
    }
    return FormatFlagValue(value);
  }
  if (const auto* boolean = node.as_boolean()) {
    return FormatFlagValue(boolean->get());
  }
  return std::nullopt;
}

void CollectConfigValues(const toml::table& table, ConfigKeyPath& path, const ConfigLayout& layout,
                         std::string_view origin, std::vector<ConfigValue>& values,
                         std::vector<std::string>& problems) {
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    if (const toml::table* child = node.as_table()) {
      path.push_back(name);
      if (layout.HoldsFlags(path)) {
        CollectConfigValues(*child, path, layout, origin, values, problems);
      }
      path.pop_back();
      continue;
    }
    if (!layout.IsFlag(name)) {
      problems.push_back(fmt::format("Configuration {}: {} is not a flag; ignored", origin,
                                     logging::EchoText(DottedConfigKey(path, name))));
      continue;
    }
    std::string refusal;
    std::optional<std::string> text = ConfigValueAsText(node, layout.TypeOf(name), refusal);
    if (!text) {
      problems.push_back(fmt::format(
          "Configuration {}: {} is not text, a number or a boolean; ignored", origin, name));
      continue;
    }
    values.push_back({name, std::move(*text), std::move(refusal)});
  }
}

// Takes the flags' keys out of the tables that hold flags, wherever an earlier version or a hand
// edit put them, so that each flag is written once, in its group. Flags in `kept` stay as they are.
void RemoveConfigFlagKeys(toml::table& table, ConfigKeyPath& path, const ConfigLayout& layout,
                          const std::set<std::string, std::less<>>& kept) {
  for (auto entry = table.begin(); entry != table.end();) {
    const std::string name(entry->first.str());
    if (toml::table* child = entry->second.as_table()) {
      path.push_back(name);
      if (layout.HoldsFlags(path)) {
        RemoveConfigFlagKeys(*child, path, layout, kept);
      }
      path.pop_back();
      ++entry;
    } else if (layout.IsFlag(name) && kept.find(name) == kept.end()) {
      entry = table.erase(entry);
    } else {
      ++entry;
    }
  }
}

toml::table& ConfigGroupTable(toml::table& document, const ConfigKeyPath& path) {
  toml::table* table = &document;
  for (const std::string& part : path) {
    toml::node* node = table->get(part);
    if (node == nullptr || !node->is_table()) {
      node = &table->insert_or_assign(part, toml::table{}).first->second;
    }
    table = node->as_table();
  }
  return *table;
}

void InsertConfigValue(toml::table& table, const FlagSnapshot& flag) {
  switch (flag.type) {
    case FlagType::kBool:
      if (const std::optional<bool> value = ParseBoolText(flag.text)) {
        table.insert_or_assign(flag.name, *value);
        return;
      }
      break;
    case FlagType::kInt32:
      if (const std::optional<int32_t> value = ParseInt32Text(flag.text)) {
        table.insert_or_assign(flag.name, int64_t{*value});
        return;
      }
      break;
    case FlagType::kUInt32:
      if (const std::optional<uint32_t> value = ParseUInt32Text(flag.text)) {
        table.insert_or_assign(flag.name, int64_t{*value});
        return;
      }
      break;
    case FlagType::kDouble:
      if (const std::optional<double> value = ParseDoubleText(flag.text)) {
        table.insert_or_assign(flag.name, *value);
        return;
      }
      break;
    case FlagType::kText:
      break;
  }
  table.insert_or_assign(flag.name, flag.text);
}

enum class ConfigFileRead { kRead, kMissing, kFailed };

ConfigFileRead ReadConfigFile(const std::filesystem::path& path, std::string& text,
                              std::string& error) {
  filesystem::FileContents contents = filesystem::ReadRegularFile(path, kMaxConfigFileBytes);
  if (!contents.ok()) {
    error = contents.why;
    return contents.missing ? ConfigFileRead::kMissing : ConfigFileRead::kFailed;
  }
  text = std::move(contents.bytes);
  return ConfigFileRead::kRead;
}

// `parser_text`, when given, receives the screened text the parser read.
std::optional<toml::table> ParseConfigText(std::string_view text, std::string_view origin,
                                           std::string& error, std::string* parser_text = nullptr) {
  std::optional<std::string> ascii = ConfigTextForParser(text, error);
  if (!ascii) {
    return std::nullopt;
  }
  try {
    toml::table document = toml::parse(*ascii, origin);
    if (parser_text != nullptr) {
      *parser_text = std::move(*ascii);
    }
    return document;
  } catch (const toml::parse_error& failure) {
    error = fmt::format("{} (line {}, column {})", failure.description(),
                        failure.source().begin.line, failure.source().begin.column);
    return std::nullopt;
  }
}

}  // namespace

bool Registry::LoadConfig(const std::filesystem::path& path, std::string* parser_text) {
  std::string text;
  std::string error;
  if (ReadConfigFile(path, text, error) != ConfigFileRead::kRead) {
    ReportWarning(
        fmt::format("Configuration {} not read: {}; no flags changed", path.string(), error));
    return false;
  }
  return LoadConfigText(text, path.string(), parser_text);
}

bool Registry::LoadConfigText(std::string_view text, std::string_view origin,
                              std::string* parser_text) {
  std::string error;
  const std::optional<toml::table> document = ParseConfigText(text, origin, error, parser_text);
  if (!document) {
    ReportWarning(fmt::format("Configuration {} not loaded: {}; no flags changed", origin, error));
    return false;
  }
  const ConfigLayout layout(Snapshot());
  std::vector<ConfigValue> values;
  std::vector<std::string> problems;
  ConfigKeyPath path;
  CollectConfigValues(*document, path, layout, origin, values, problems);
  for (const std::string& problem : problems) {
    ReportWarning(problem);
  }
  for (const ConfigValue& value : values) {
    // Whatever becomes of the value, the line is the player's to remove.
    if (const std::optional<FlagEntry> entry = FindFlag(value.name); entry && entry->check_only) {
      ReportWarning(fmt::format(
          "Configuration {}: {} is a flag for the checks' runs, not for play; every start from "
          "this file runs as such a check does (remove the line to play normally)",
          origin, value.name));
    }
    if (value.refusal.empty()) {
      SetAndReport(value.name, value.text, Source::kConfigFile);
    } else {
      ReportRefusal(value.name, value.text, Source::kConfigFile, value.refusal,
                    GetFlagByName(value.name));
    }
  }
  return true;
}

bool Registry::SaveConfig(const std::filesystem::path& path) {
  std::lock_guard save_lock(save_mutex_);
  const std::vector<FlagSnapshot> flags = Snapshot();

  // The file is read through a link, so it is written through one too: the link stays, and the
  // file it leads to is the one replaced.
  std::filesystem::path file = path;
  std::error_code link_error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, link_error))) {
    file = std::filesystem::canonical(path, link_error);
    if (link_error) {
      ReportWarning(fmt::format("Configuration {} not saved: it is a link that leads nowhere ({})",
                                path.string(), link_error.message()));
      return false;
    }
  }

  toml::table document;
  std::string text;
  std::string error;
  switch (ReadConfigFile(file, text, error)) {
    case ConfigFileRead::kMissing:
      break;
    case ConfigFileRead::kFailed:
      // Writing now would throw away whatever the file holds besides the flags.
      ReportWarning(fmt::format("Configuration {} not saved: the existing file cannot be read ({})",
                                path.string(), error));
      return false;
    case ConfigFileRead::kRead:
      if (std::optional<toml::table> existing = ParseConfigText(text, path.string(), error)) {
        document = std::move(*existing);
      } else {
        // The player's own text is kept beside the new file, never simply written over.
        const std::filesystem::path aside = filesystem::FreeSetAsidePath(file);
        std::string aside_error = "no free name beside it";
        if (aside.empty() || !filesystem::WriteFileAtomically(aside, text, &aside_error)) {
          ReportWarning(fmt::format(
              "Configuration {} not saved: its content does not parse ({}) and cannot be kept "
              "as {} ({})",
              path.string(), error, aside.string(), aside_error));
          return false;
        }
        ReportWarning(fmt::format(
            "Configuration {}: existing content does not parse ({}); it is kept as {} and "
            "replaced",
            path.string(), error, aside.string()));
      }
      break;
  }

  // A value that is not UTF-8 would make the whole file unreadable; the file keeps what it had
  // for it, as it does for a transient flag.
  std::set<std::string, std::less<>> untouched;
  for (const FlagSnapshot& flag : flags) {
    if (flag.transient) {
      untouched.insert(flag.name);
    } else if (!IsValidConfigUtf8(flag.text)) {
      ReportWarning(fmt::format("Flag {} not saved: its value is not UTF-8 text", flag.name));
      untouched.insert(flag.name);
    }
  }
  const ConfigLayout layout(flags);
  ConfigKeyPath key_path;
  RemoveConfigFlagKeys(document, key_path, layout, untouched);
  for (const FlagSnapshot& flag : flags) {
    if (untouched.find(flag.name) == untouched.end()) {
      InsertConfigValue(ConfigGroupTable(document, SplitFlagGroup(flag.group)), flag);
    }
  }

  std::ostringstream out;
  out << toml::toml_formatter{document, toml::format_flags::allow_unicode_strings |
                                            toml::format_flags::relaxed_float_precision};
  out << '\n';
  if (!loom::filesystem::WriteFileAtomically(file, out.str(), &error)) {
    ReportWarning(fmt::format("Configuration {} not saved: {}", path.string(), error));
    return false;
  }
  return true;
}

}  // namespace loom::cvar
