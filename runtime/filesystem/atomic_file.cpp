#include "runtime/filesystem/atomic_file.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "runtime/filesystem/atomic_file_host.h"

namespace loom::filesystem {

namespace {

std::atomic<AtomicWriteStageHook> g_atomicWriteStageHook{nullptr};

void ReachedAtomicWriteStage(AtomicWriteStage stage) {
  if (const AtomicWriteStageHook hook = g_atomicWriteStageHook.load(std::memory_order_acquire)) {
    hook(stage);
  }
}

bool FailAtomicWrite(std::string* error, const std::string& message,
                     const std::filesystem::path& temporary) {
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  if (error != nullptr) {
    *error = message;
  }
  return false;
}

}  // namespace

std::filesystem::path AtomicWriteTemporaryPath(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  return temporary;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error) {
  static std::mutex writers;
  std::lock_guard lock(writers);

  const std::filesystem::path temporary = AtomicWriteTemporaryPath(path);
  std::FILE* file = OpenForAtomicWrite(temporary);
  if (file == nullptr) {
    const int code = errno;
    if (error != nullptr) {
      *error = fmt::format("cannot create {}: {}", temporary.string(),
                           std::error_code(code, std::generic_category()).message());
    }
    return false;
  }
  ReachedAtomicWriteStage(AtomicWriteStage::kCreated);
  bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  if (written) {
    ReachedAtomicWriteStage(AtomicWriteStage::kWritten);
    written = SyncAtomicWriteFile(file);
    if (written) ReachedAtomicWriteStage(AtomicWriteStage::kSynced);
  }
  const int write_code = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    return FailAtomicWrite(
        error,
        fmt::format("cannot write {}: {}", temporary.string(),
                    std::error_code(write_code, std::generic_category()).message()),
        temporary);
  }
  std::error_code rename_error;
  std::filesystem::rename(temporary, path, rename_error);
  if (rename_error) {
    return FailAtomicWrite(
        error, fmt::format("cannot replace {}: {}", path.string(), rename_error.message()),
        temporary);
  }
  ReachedAtomicWriteStage(AtomicWriteStage::kRenamed);
  SyncAtomicWriteFolder(path.parent_path());
  return true;
}

std::filesystem::path SetAsidePath(const std::filesystem::path& path) {
  std::filesystem::path aside = path;
  aside += ".bad";
  return aside;
}

bool SetAside(const std::filesystem::path& path, std::string* error) {
  std::error_code rename_error;
  std::filesystem::rename(path, SetAsidePath(path), rename_error);
  if (!rename_error || rename_error == std::errc::no_such_file_or_directory) return true;
  if (error != nullptr) {
    *error = fmt::format("cannot move {} aside: {}", path.string(), rename_error.message());
  }
  return false;
}

void SetAtomicWriteStageHook(AtomicWriteStageHook hook) {
  g_atomicWriteStageHook.store(hook, std::memory_order_release);
}

}  // namespace loom::filesystem
