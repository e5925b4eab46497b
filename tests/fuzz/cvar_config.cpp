// Feeds arbitrary bytes to the configuration-file reader of a registry with flags of every type,
// then to the per-category log levels as start-up hands them the checked text.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry.h"
#include "runtime/logging/log_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  bool toggle = false;
  int32_t count = 0;
  uint32_t size_value = 0;
  double ratio = 0.0;
  std::string label;
  loom::cvar::Registry registry;
  registry.RegisterFlag(loom::cvar::StorageFlagEntry("toggle", "A", "", toggle));
  registry.RegisterFlag(loom::cvar::StorageFlagEntry("count", "A/B", "", count));
  registry.RegisterFlag(loom::cvar::StorageFlagEntry("size", "A/B", "", size_value));
  registry.RegisterFlag(loom::cvar::StorageFlagEntry("ratio", "", "", ratio));
  registry.RegisterFlag(loom::cvar::StorageFlagEntry("label", "C", "", label));
  // The per-category log levels read what the flag loader let through, as start-up does.
  std::string parser_text;
  if (registry.LoadConfigText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz",
                              &parser_text)) {
    loom::logging::ParseCategoryLevelsFromConfig(parser_text, "fuzz");
  }
  return 0;
}
