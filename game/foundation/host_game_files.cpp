#include "game/foundation/host_game_files.h"

#include <cstdio>
#include <limits>

#include "runtime/filesystem/device_table.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

class HostGameFile final : public GameFile {
 public:
  HostGameFile(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  ~HostGameFile() override { std::fclose(file_); }
  HostGameFile(const HostGameFile&) = delete;
  HostGameFile& operator=(const HostGameFile&) = delete;

  uint64_t Size() const override { return size_; }
  bool Read(void* destination, uint32_t count, uint32_t* read) override {
    *read = static_cast<uint32_t>(std::fread(destination, 1, count, file_));
    return std::ferror(file_) == 0;
  }
  bool Seek(uint64_t position) override {
    if (position > static_cast<uint64_t>(std::numeric_limits<long>::max())) return false;
    return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
  }

 private:
  std::FILE* file_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<GameFile> HostGameFiles::Open(std::string_view consolePath, FileOpenMode mode) {
  std::filesystem::path hostPath;
  const loom::Status status = devices_.Resolve(consolePath, hostPath);
  if (loom::Failed(status)) {
    LOOM_LOG_WARN("core", "Game file {} not opened: {:08X}", consolePath, status);
    return nullptr;
  }
  if (mode == FileOpenMode::kRead) {
    loom::filesystem::OpenedFile opened = loom::filesystem::OpenRegularFile(hostPath);
    if (!opened.ok()) {
      // A missing file is the caller's to report (most take it as a damaged disc); anything
      // else at the path is named here, as the caller only learns that it did not open.
      if (!opened.missing)
        LOOM_LOG_WARN("core", "Game file {} not opened: {}", consolePath, opened.problem());
      return nullptr;
    }
    return std::make_unique<HostGameFile>(opened.file.release(), opened.size);
  }
  std::FILE* file = std::fopen(hostPath.string().c_str(), "wb");
  if (file == nullptr) return nullptr;
  return std::make_unique<HostGameFile>(file, 0);
}

}  // namespace game
