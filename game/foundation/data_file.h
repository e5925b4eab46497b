// game/foundation/data_file.h: the game's read-only file object and the raw-handle file
// routines. They share one rule: a file the game needs and cannot read is a damaged disc, and
// the game stops in the disc-error path instead of going on with missing data. A short read
// is a failed read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/foundation/game_files.h"

namespace game {

// Reads straight from the file (streamed) or from a copy of the whole file (memory mode, after
// LoadToMemory). Every user in the game keeps failIsFatal set; without it a failed open or
// read returns false instead.
class DataFile {
 public:
  explicit DataFile(bool failIsFatal = true) : fail_is_fatal_(failIsFatal) {}
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Opens the file by console path; a file already open is closed first. The read position
  // starts at 0.
  bool Open(std::string_view path);
  // Reads exactly `count` bytes. In memory mode a read past the end copies what is left, fills
  // the rest of the destination with 0xFF and fails; a read at the end (or of 0 bytes) fails
  // without touching the destination.
  bool Read(void* destination, uint32_t count);
  // Switches an open file to memory mode: the whole file is read into a buffer. The file
  // stays open.
  void LoadToMemory();
  // Size and position are kept.
  void Close();

  bool isOpen() const { return is_open_; }
  bool inMemory() const { return in_memory_; }
  uint32_t position() const { return position_; }
  uint32_t size() const { return size_; }
  const std::string& path() const { return path_; }
  bool failIsFatal() const { return fail_is_fatal_; }

 private:
  bool Failed();

  bool is_open_ = false;
  bool in_memory_ = false;
  std::unique_ptr<GameFile> handle_;
  uint32_t position_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t size_ = 0;
  std::string path_;
  bool fail_is_fatal_ = true;
};

// A caller-owned slot for the raw-handle routines; empty means the invalid handle.
struct FileHandleSlot {
  std::unique_ptr<GameFile> file;
  std::string path;
};

// Closes what the slot holds, then opens (or, for writing, creates) the file into it. A file
// that cannot be opened ends in the disc-error path. Returns true.
bool OpenFileOrDie(FileHandleSlot& slot, std::string_view path, bool forWriting);
// False without reading when the slot is empty; a failed or short read ends in the disc-error
// path; otherwise true.
bool ReadFileOrDie(FileHandleSlot& slot, void* destination, uint32_t count);

}  // namespace game
