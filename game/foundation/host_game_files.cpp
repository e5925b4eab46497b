#include "game/foundation/host_game_files.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "runtime/filesystem/device_table.h"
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
  std::error_code error;
  if (mode == FileOpenMode::kRead && !std::filesystem::is_regular_file(hostPath, error)) {
    return nullptr;
  }
  std::FILE* file =
      std::fopen(hostPath.string().c_str(), mode == FileOpenMode::kRead ? "rb" : "wb");
  if (file == nullptr) return nullptr;
  const uint64_t size =
      mode == FileOpenMode::kRead ? std::filesystem::file_size(hostPath, error) : 0;
  if (error) {
    std::fclose(file);
    return nullptr;
  }
  return std::make_unique<HostGameFile>(file, size);
}

}  // namespace game
