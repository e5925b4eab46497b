// game/script/script_archive.h: the compiled-script archive of the game module's script
// section: a big-endian directory of named entries, each one zlib stream of a compiled chunk.
// The directory is checked against the section once; an entry that does not lie inside it is
// left out with one error line. Entries are inflated through one stream, reset per entry, in
// 512-byte pieces.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class ScriptArchive {
 public:
  static constexpr uint32_t kMagic = 0x4B565549u;  // "KVUI"
  static constexpr size_t kPieceSize = 512;
  static constexpr size_t kMaxInflatedSize = 16u << 20;

  // Receives each inflated piece once it has joined the chunk, just after the pieces before it;
  // may change its bytes, and those of earlier pieces, in place.
  using PieceHook = std::function<void(uint8_t* piece, size_t count)>;

  ScriptArchive();
  ~ScriptArchive();
  ScriptArchive(const ScriptArchive&) = delete;
  ScriptArchive& operator=(const ScriptArchive&) = delete;

  // Reads the directory of a section's bytes, which must outlive the archive's use. Empty
  // bytes (no section) give an empty archive and an error line.
  void Attach(std::span<const uint8_t> section);

  size_t entry_count() const { return entries_.size(); }
  const std::string& entry_name(size_t index) const { return entries_[index].name; }

  // The first entry whose name equals `name` with A-Z folded to a-z, or -1.
  int32_t Find(std::string_view name) const;

  // Inflates entry `index` into `out` (cleared first; its capacity is kept for the next load).
  // A stream that fails, ends before its end or grows past kMaxInflatedSize is an error.
  bool Inflate(size_t index, std::vector<uint8_t>& out, std::string* error,
               const PieceHook& hook = {});

 private:
  struct Entry {
    std::string name;
    uint32_t dataOffset = 0;
    uint32_t compressedSize = 0;
  };

  std::span<const uint8_t> data_;  // the data area the offsets count from
  std::vector<Entry> entries_;
  z_stream stream_{};
  bool stream_ready_ = false;
};

}  // namespace game
