/*
 * Turns the bytes of an archive section into a list of named compressed scripts and unpacks them
 * on request. Attach keeps the directory entries that lie inside the data area, Find gives the
 * index of a name in that list, and Inflate takes that index. One zlib stream and its state serve
 * all calls of Inflate, so two calls on the same archive must not overlap.
 */
#include "game/script/script_archive.h"

#include <fmt/format.h>

#include <cstring>

#include "runtime/ascii_case.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

constexpr size_t kArchiveHeaderSize = 8;
constexpr size_t kArchiveEntrySize = 16;

}  // namespace

// Window bits of 15 select the zlib format with its header, not raw deflate or gzip.
ScriptArchive::ScriptArchive() { stream_ready_ = inflateInit2(&stream_, 15) == Z_OK; }

ScriptArchive::~ScriptArchive() {
  if (stream_ready_) {
    inflateEnd(&stream_);
  }
}

void ScriptArchive::Attach(std::span<const uint8_t> section) {
  entries_.clear();
  data_ = {};
  if (section.size() < kArchiveHeaderSize) {
    LOOM_LOG_ERROR("script", "The module has no script archive: no script can be loaded");
    return;
  }
  const uint32_t magic = loom::memory::ReadBE32(section.data());
  if (magic != kMagic) {
    LOOM_LOG_ERROR("script", "The script section starts with {:08X}, not an archive", magic);
    return;
  }
  const uint64_t count = loom::memory::ReadBE32(section.data() + 4);
  // A section of 40 bytes has room for (40 - 8) / 16 = 2 entries, so a count of 3 is refused
  // before any record is read.
  if (count > (section.size() - kArchiveHeaderSize) / kArchiveEntrySize) {
    LOOM_LOG_ERROR("script", "The script archive claims {} entries; its section holds {} bytes",
                   count, section.size());
    return;
  }
  const size_t dataBase = kArchiveHeaderSize + kArchiveEntrySize * count;
  // Name and data offsets count from the end of the directory: with 2 entries that is byte 8 + 32
  // = 40.
  data_ = section.subspan(dataBase);
  entries_.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* record = section.data() + kArchiveHeaderSize + kArchiveEntrySize * i;
    const uint32_t nameOffset = loom::memory::ReadBE32(record);
    const uint32_t dataOffset = loom::memory::ReadBE32(record + 4);
    const uint32_t compressedSize = loom::memory::ReadBE32(record + 12);
    // Finding the terminator inside the data area keeps the string built from this pointer from
    // reading past it.
    const void* end = nameOffset < data_.size()
                          ? std::memchr(data_.data() + nameOffset, 0, data_.size() - nameOffset)
                          : nullptr;
    if (end == nullptr) {
      LOOM_LOG_ERROR("script", "Script archive entry {}: its name lies outside the section", i);
      // A skipped entry takes no place in entries_, so later indexes no longer match the
      // directory's numbering.
      continue;
    }
    std::string name(reinterpret_cast<const char*>(data_.data() + nameOffset));
    // The size is compared with what is left after the offset because a 32-bit sum could wrap:
    // 0xFFFFFFF0 + 0x20 gives 0x10.
    if (dataOffset > data_.size() || compressedSize > data_.size() - dataOffset) {
      LOOM_LOG_ERROR("script", "Script archive entry {} ({}): its data lies outside the section", i,
                     name);
      continue;
    }
    entries_.push_back({std::move(name), dataOffset, compressedSize});
  }
}

int32_t ScriptArchive::Find(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (loom::EqualsIgnoringAsciiCase(entries_[i].name, name)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool ScriptArchive::Inflate(size_t index, std::vector<uint8_t>& out, std::string* error,
                            const PieceHook& hook) {
  out.clear();
  const Entry& entry = entries_.at(index);
  auto fail = [&](std::string_view why) {
    if (error != nullptr) {
      *error = fmt::format("{}: {}", entry.name, why);
    }
    return false;
  };
  if (!stream_ready_ || inflateReset(&stream_) != Z_OK) {
    return fail("the inflate stream is not available");
  }
  // zlib's input pointer is not const in older headers; the stream never writes through it.
  stream_.next_in = const_cast<Bytef*>(data_.data() + entry.dataOffset);
  stream_.avail_in = entry.compressedSize;
  uint8_t piece[kPieceSize];
  for (;;) {
    stream_.next_out = piece;
    stream_.avail_out = kPieceSize;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    const size_t produced = kPieceSize - stream_.avail_out;
    if (produced > 0) {
      // The limit is tested before the piece is added; a failure here or later leaves the earlier
      // pieces in out.
      if (out.size() + produced > kMaxInflatedSize) {
        return fail("the script inflates past 16 MiB");
      }
      out.insert(out.end(), piece, piece + produced);
      if (hook) {
        // The address is taken after the insert, which may move the buffer, so a hook must not
        // keep the pointer for a later piece.
        hook(out.data() + out.size() - produced, produced);
      }
    }
    // This test follows the append because the call that ends the stream can also deliver its last
    // bytes.
    if (result == Z_STREAM_END) {
      return true;
    }
    // Input that runs out without an end marker would otherwise keep this loop going with no
    // progress.
    if (result == Z_BUF_ERROR || (result == Z_OK && stream_.avail_in == 0 && produced == 0)) {
      return fail("the compressed stream ends early");
    }
    if (result != Z_OK) {
      return fail(fmt::format("the compressed stream is damaged ({})",
                              stream_.msg != nullptr ? stream_.msg : "inflate failed"));
    }
  }
}

}  // namespace game
