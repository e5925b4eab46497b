// INI documents come from the game's data folder and from installed content: any bytes must
// parse or be refused, and what is stored must keep the document's rules.
#include "game/foundation/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "game/module_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = (game::md::LoadSynthetic(), true);
  (void)loaded;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  game::IniFile ini;
  ini.Parse(text);
  std::set<std::string> names;
  for (const auto& section : ini.sections()) {
    // Section names stay unique, and every stored key can be read back.
    if (!names.insert(section.name).second) __builtin_trap();
    for (const auto& kv : section.keys) {
      const std::string* value = ini.GetValue(section.name, kv.key);
      if (value == nullptr || *value != kv.value) __builtin_trap();
    }
  }
  return 0;
}
