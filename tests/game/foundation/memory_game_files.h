// An in-memory file system for the game's file routines: files by console path, with device
// errors and short reads on request. Installs itself while it lives.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/foundation/game_files.h"

namespace game::testing {

// The faults belong to one file and apply to every handle opened on it. failReads wins over
// shortReadBy, and reportedSize changes only what Size() answers, not how many bytes can be read.
struct MemoryFileFaults {
  bool failReads = false;     // every read reports a device error
  uint32_t shortReadBy = 0;   // every read delivers this many bytes fewer (reporting success)
  uint64_t reportedSize = 0;  // when non-zero, the size the file claims to have
};

class MemoryGameFiles final : public GameFileSystem {
 public:
  using Faults = MemoryFileFaults;

  MemoryGameFiles() { SetGameFiles(this); }
  // Leaves no file system installed instead of bringing back an earlier one, so instances should
  // not overlap.
  ~MemoryGameFiles() override { SetGameFiles(nullptr); }

  void Add(std::string path, std::string_view bytes, Faults faults = {}) {
    // Adding a path again replaces its bytes and its faults.
    files_[std::move(path)] = Entry{std::string(bytes), faults};
  }
  void Add(std::string path, const std::vector<uint8_t>& bytes, Faults faults = {}) {
    Add(std::move(path),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), faults);
  }
  bool Has(std::string_view path) const { return files_.find(path) != files_.end(); }
  int opens() const { return opens_; }
  std::vector<std::string> openedPaths() const { return opened_paths_; }

  std::unique_ptr<GameFile> Open(std::string_view path, FileOpenMode mode) override {
    // Counted and recorded before the lookup, so attempts on missing files appear as well.
    ++opens_;
    opened_paths_.emplace_back(path);
    auto it = files_.find(std::string(path));
    if (mode == FileOpenMode::kCreateWrite) {
      // Creating replaces an existing file with an empty one and drops its faults.
      files_[std::string(path)] = Entry{};
      it = files_.find(std::string(path));
    } else if (it == files_.end()) {
      return nullptr;
    }
    // The handle keeps a reference to the map's entry. Adding other paths does not move it, but
    // the handle must not outlive this object.
    return std::make_unique<File>(it->second);
  }

 private:
  struct Entry {
    std::string bytes;
    Faults faults;
  };
  class File final : public GameFile {
   public:
    explicit File(const Entry& entry) : entry_(entry) {}
    uint64_t Size() const override {
      return entry_.faults.reportedSize != 0 ? entry_.faults.reportedSize : entry_.bytes.size();
    }
    bool Read(void* destination, uint32_t count, uint32_t* read) override {
      *read = 0;
      if (entry_.faults.failReads) return false;
      // With 10 bytes, position 4, count 8 and shortReadBy 2, 6 bytes remain, 4 are delivered and
      // the position becomes 8. At the end of the file the read succeeds with 0 bytes.
      size_t n = std::min<size_t>(count, entry_.bytes.size() - position_);
      // The inner minimum keeps the unsigned subtraction from wrapping.
      n -= std::min<size_t>(n, entry_.faults.shortReadBy);
      if (n > 0) std::memcpy(destination, entry_.bytes.data() + position_, n);
      position_ += n;
      *read = static_cast<uint32_t>(n);
      return true;
    }
    bool Seek(uint64_t position) override {
      // Seeking past the end stops at the end and still succeeds.
      position_ = static_cast<size_t>(std::min<uint64_t>(position, entry_.bytes.size()));
      return true;
    }

   private:
    const Entry& entry_;
    size_t position_ = 0;
  };

  std::map<std::string, Entry, std::less<>> files_;
  int opens_ = 0;
  std::vector<std::string> opened_paths_;
};

}  // namespace game::testing
