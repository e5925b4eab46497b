/*
 * Opens console paths as files of the host. HostGameFiles::Open resolves the path through the
 * device table, then for reading prefers bytes prepared for that host path over the file on disk.
 * Prepared bytes live in one map shared by all threads behind a mutex, and each open gets its own
 * copy. Callers see the same GameFile interface whichever source was used.
 */
#include "game/foundation/host_game_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "runtime/filesystem/device_table.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

class HostGameFile final : public GameFile {
 public:
  // Takes ownership of `file`, which must not be null because the destructor closes it without a
  // test.
  HostGameFile(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  ~HostGameFile() override { std::fclose(file_); }
  HostGameFile(const HostGameFile&) = delete;
  HostGameFile& operator=(const HostGameFile&) = delete;

  uint64_t Size() const override { return size_; }
  bool Read(void* destination, uint32_t count, uint32_t* read) override {
    *read = static_cast<uint32_t>(std::fread(destination, 1, count, file_));
    // A short read at the end of the file still succeeds; only a stream error gives false, and the
    // error mark stays set for later reads.
    return std::ferror(file_) == 0;
  }
  bool Seek(uint64_t position) override {
    // fseek takes a long, which has 32 bits on some platforms, so a larger position is refused
    // before the cast could change it.
    if (position > static_cast<uint64_t>(std::numeric_limits<long>::max())) return false;
    return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
  }

 private:
  std::FILE* file_;
  uint64_t size_;
};

// A prepared file's bytes, read like the file.
class PreparedFile final : public GameFile {
 public:
  explicit PreparedFile(std::string bytes) : bytes_(std::move(bytes)) {}

  uint64_t Size() const override { return bytes_.size(); }
  bool Read(void* destination, uint32_t count, uint32_t* read) override {
    // A position past the end is pulled back to it: with 10 bytes and position 12, from is 10,
    // nothing is taken and position_ becomes 10.
    const size_t from = static_cast<size_t>(std::min<uint64_t>(position_, bytes_.size()));
    const size_t taken = std::min<size_t>(count, bytes_.size() - from);
    if (taken != 0) std::memcpy(destination, bytes_.data() + from, taken);
    position_ = from + taken;
    *read = static_cast<uint32_t>(taken);
    return true;
  }
  bool Seek(uint64_t position) override {
    position_ = position;
    return true;
  }

 private:
  std::string bytes_;
  uint64_t position_ = 0;
};

struct PreparedFiles {
  std::mutex mutex;
  std::map<std::filesystem::path, std::string> files;
};

PreparedFiles& Prepared() {
  // Built on first use, so it is ready even for calls made during static initialisation.
  static PreparedFiles prepared;
  return prepared;
}

// One key for every spelling of a path to the same file.
std::filesystem::path PreparedKey(const std::filesystem::path& hostPath) {
  // weakly_canonical also accepts a path whose last parts do not exist; if it fails, the path is
  // tidied as text alone.
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(hostPath, error);
  return error ? hostPath.lexically_normal() : key;
}

}  // namespace

void SetPreparedGameFile(const std::filesystem::path& hostPath, std::string bytes) {
  // The key is worked out before locking, as it may touch the disk and would hold up other
  // threads.
  const std::filesystem::path key = PreparedKey(hostPath);
  std::lock_guard lock(Prepared().mutex);
  Prepared().files[key] = std::move(bytes);
}

void ForgetPreparedGameFile(const std::filesystem::path& hostPath) {
  const std::filesystem::path key = PreparedKey(hostPath);
  std::lock_guard lock(Prepared().mutex);
  Prepared().files.erase(key);
}

std::optional<std::string> PreparedGameFile(const std::filesystem::path& hostPath) {
  {
    std::lock_guard lock(Prepared().mutex);
    // With nothing prepared, an open is spared the cost of working out the key.
    if (Prepared().files.empty()) return std::nullopt;
  }
  const std::filesystem::path key = PreparedKey(hostPath);
  // The map may have changed while the lock was free, so this lookup alone decides.
  std::lock_guard lock(Prepared().mutex);
  const auto found = Prepared().files.find(key);
  if (found == Prepared().files.end()) return std::nullopt;
  // Copied while the lock is held, so replacing or forgetting the entry later does not disturb a
  // file already open.
  return found->second;
}

std::unique_ptr<GameFile> HostGameFiles::Open(std::string_view consolePath, FileOpenMode mode) {
  std::filesystem::path hostPath;
  const loom::Status status = devices_.Resolve(consolePath, hostPath);
  if (loom::Failed(status)) {
    LOOM_LOG_WARN("core", "Game file {} not opened: {:08X}", consolePath, status);
    return nullptr;
  }
  // Prepared bytes serve reads only; a file opened for writing goes to the disk and leaves its
  // prepared entry as it was.
  if (mode == FileOpenMode::kRead) {
    if (std::optional<std::string> prepared = PreparedGameFile(hostPath)) {
      return std::make_unique<PreparedFile>(std::move(*prepared));
    }
    loom::filesystem::OpenedFile opened = loom::filesystem::OpenRegularFile(hostPath);
    if (!opened.ok()) {
      // A missing file is the caller's to report (most take it as a damaged disc); anything
      // else at the path is named here, as the caller only learns that it did not open.
      if (!opened.missing)
        LOOM_LOG_WARN("core", "Game file {} not opened: {}", consolePath, opened.problem());
      return nullptr;
    }
    // release() hands the stream over, and HostGameFile closes it from here on.
    return std::make_unique<HostGameFile>(opened.file.release(), opened.size);
  }
  std::FILE* file = std::fopen(hostPath.string().c_str(), "wb");
  if (file == nullptr) return nullptr;
  return std::make_unique<HostGameFile>(file, 0);
}

}  // namespace game
