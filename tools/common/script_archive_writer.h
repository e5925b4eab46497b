// tools/common/script_archive_writer.h: writes the compiled-script archive: the magic, the
// entry count, 16-byte directory entries, then each entry's name and zlib stream. Shared by the
// data builder and the tests, which build archives from small sources.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/memory/endian.h"
#include "tools/common/synthetic_module.h"

namespace tools {

struct ScriptArchiveEntry {
  std::string name;            // archive name, backslashes between folders
  std::vector<uint8_t> chunk;  // what the loader sees once inflated
};

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> BuildScriptArchive(const std::vector<ScriptArchiveEntry>& entries) {
  const size_t directorySize = 8 + 16 * entries.size();
  std::vector<uint8_t> archive(directorySize);
  loom::memory::WriteBE32(archive.data(), kScriptArchiveMagic);
  loom::memory::WriteBE32(archive.data() + 4, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t nameOffset = static_cast<uint32_t>(archive.size() - directorySize);
    archive.insert(archive.end(), entries[i].name.begin(), entries[i].name.end());
    archive.push_back(0);
    const std::vector<uint8_t> stream = Compress(entries[i].chunk);
    const uint32_t dataOffset = static_cast<uint32_t>(archive.size() - directorySize);
    archive.insert(archive.end(), stream.begin(), stream.end());
    uint8_t* record = archive.data() + 8 + 16 * i;
    loom::memory::WriteBE32(record, nameOffset);
    loom::memory::WriteBE32(record + 4, dataOffset);
    loom::memory::WriteBE32(record + 8, static_cast<uint32_t>(entries[i].chunk.size()));
    loom::memory::WriteBE32(record + 12, static_cast<uint32_t>(stream.size()));
  }
  return archive;
}

}  // namespace tools
