// game/foundation/game_files.h: how game code opens files by console path ("game:\..."), the
// seam between the file routines of the game and the runtime's path devices. Tests install a
// file system of their own to feed short reads and device errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace game {

class GameFile {
 public:
  virtual ~GameFile() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to `count` bytes at the file's position into `destination` and advances it;
  // `read` gets the number of bytes read (fewer at the end of the file). False on a device
  // error.
  virtual bool Read(void* destination, uint32_t count, uint32_t* read) = 0;
  // Moves the position to `position` bytes from the start (past the end is allowed: reads
  // there deliver nothing). False when the file cannot seek.
  virtual bool Seek(uint64_t position) {
    (void)position;
    return false;
  }
};

enum class FileOpenMode : uint8_t {
  kRead,         // an existing file, shared for reading
  kCreateWrite,  // created, or emptied when it exists
};

class GameFileSystem {
 public:
  virtual ~GameFileSystem() = default;
  // Null when the path names no file that can be opened that way.
  virtual std::unique_ptr<GameFile> Open(std::string_view consolePath, FileOpenMode mode) = 0;
};

// The file system game code opens through; one that opens nothing until the host installs its
// own.
GameFileSystem& GameFiles();
// Installs `files` (not owned; null restores the one that opens nothing).
void SetGameFiles(GameFileSystem* files);

}  // namespace game
