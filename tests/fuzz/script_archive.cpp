// Feeds arbitrary bytes to the script archive as its section: the directory is read and every
// entry it keeps is looked up by name and inflated. Nothing is run.
#include "game/script/script_archive.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  static game::ScriptArchive archive;
  const std::vector<uint8_t> section(data, data + size);
  archive.Attach(section);
  std::vector<uint8_t> chunk;
  std::string error;
  for (size_t i = 0; i < archive.entry_count(); ++i) {
    if (archive.Find(archive.entry_name(i)) < 0) __builtin_trap();
    archive.Inflate(i, chunk, &error);
    if (chunk.size() > game::ScriptArchive::kMaxInflatedSize) __builtin_trap();
  }
  return 0;
}
