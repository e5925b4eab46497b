// tools/common/script_archive_writer.h: writes the compiled-script archive: the magic, the
// entry count, 16-byte directory entries, then each entry's name and zlib stream. Shared by the
// data builder and the tests, which build archives from small sources.
#pragma once

#include <zlib.h>

#include <algorithm>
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

// Bytes the module keeps at a fixed offset of the archive section, which the entries' names and
// streams are laid out around.
struct ReservedArchiveBytes {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};

// The archive, or nothing when the directory itself would reach a reserved range.
inline std::vector<uint8_t> BuildScriptArchive(
    const std::vector<ScriptArchiveEntry>& entries,
    const std::vector<ReservedArchiveBytes>& reserved = {}) {
  const size_t directorySize = 8 + 16 * entries.size();
  auto overlapping = [&](size_t begin, size_t size) -> const ReservedArchiveBytes* {
    for (const ReservedArchiveBytes& r : reserved) {
      if (begin < r.offset + r.bytes.size() && r.offset < begin + size) return &r;
    }
    return nullptr;
  };
  if (overlapping(0, directorySize) != nullptr) return {};
  std::vector<uint8_t> archive(directorySize);
  // Appends `bytes` past every reserved range they would cover; their offset in the data area.
  auto append = [&](const uint8_t* bytes, size_t size) {
    while (const ReservedArchiveBytes* r = overlapping(archive.size(), size)) {
      archive.resize(r->offset + r->bytes.size(), 0);
    }
    const uint32_t offset = static_cast<uint32_t>(archive.size() - directorySize);
    archive.insert(archive.end(), bytes, bytes + size);
    return offset;
  };
  loom::memory::WriteBE32(archive.data(), kScriptArchiveMagic);
  loom::memory::WriteBE32(archive.data() + 4, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    std::vector<uint8_t> name(entries[i].name.begin(), entries[i].name.end());
    name.push_back(0);
    const uint32_t nameOffset = append(name.data(), name.size());
    const std::vector<uint8_t> stream = Compress(entries[i].chunk);
    const uint32_t dataOffset = append(stream.data(), stream.size());
    uint8_t* record = archive.data() + 8 + 16 * i;
    loom::memory::WriteBE32(record, nameOffset);
    loom::memory::WriteBE32(record + 4, dataOffset);
    loom::memory::WriteBE32(record + 8, static_cast<uint32_t>(entries[i].chunk.size()));
    loom::memory::WriteBE32(record + 12, static_cast<uint32_t>(stream.size()));
  }
  for (const ReservedArchiveBytes& r : reserved) {
    if (archive.size() < r.offset + r.bytes.size()) archive.resize(r.offset + r.bytes.size(), 0);
    std::copy(r.bytes.begin(), r.bytes.end(), archive.begin() + r.offset);
  }
  return archive;
}

}  // namespace tools
