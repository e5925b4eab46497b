/*
 * Replaces a file's content by way of a temporary sibling, and moves damaged files to a free name.
 * A write runs open, write, flush, sync, close and rename in that order, so the target keeps its
 * old content until the rename; a process-wide hook is told of the steps passed. Setting aside
 * first notes which of the file and its companions exist, then picks one name that is free for the
 * whole group, then renames them one by one.
 */
#include "runtime/filesystem/atomic_file.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include "runtime/filesystem/atomic_file_host.h"

namespace loom::filesystem {

namespace {

std::atomic<AtomicWriteStageHook> g_atomicWriteStageHook{nullptr};

void ReachedAtomicWriteStage(AtomicWriteStage stage) {
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // changes the hook in between.
  if (const AtomicWriteStageHook hook = g_atomicWriteStageHook.load(std::memory_order_acquire)) {
    hook(stage);
  }
}

// Callers close the file first, since Windows does not delete a file that is still open this way.
// A failed removal is ignored so that `error` keeps the cause of the write's failure.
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
  // One lock serves every path: two writers of the same path would otherwise share one temporary
  // file. The hook runs with it held, so a hook must not call WriteFileAtomically.
  static std::mutex writers;
  std::lock_guard lock(writers);

  const std::filesystem::path temporary = AtomicWriteTemporaryPath(path);
  std::FILE* file = OpenForAtomicWrite(temporary);
  if (file == nullptr) {
    // Saved at once, because building the message below may change errno.
    const int code = errno;
    if (error != nullptr) {
      *error = fmt::format("cannot create {}: {}", temporary.string(),
                           std::error_code(code, std::generic_category()).message());
    }
    return false;
  }
  ReachedAtomicWriteStage(AtomicWriteStage::kCreated);
  // The flush hands the stdio buffer to the operating system; without it the sync below would miss
  // bytes still held in the process. Empty `bytes` pass (0 == 0) and give an empty file.
  bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  if (written) {
    ReachedAtomicWriteStage(AtomicWriteStage::kWritten);
    written = SyncAtomicWriteFile(file);
    if (written) ReachedAtomicWriteStage(AtomicWriteStage::kSynced);
  }
  // Read before fclose, which may overwrite the errno of a failed write or sync.
  const int write_code = errno;
  // Closed even after a failed write, so the handle is released before the temporary file is
  // removed or renamed.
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
  // The new content is already in place here, so the folder's sync reports nothing and the write
  // still counts as done.
  SyncAtomicWriteFolder(path.parent_path());
  return true;
}

bool RemoveLeftoverTemporaryFile(const std::filesystem::path& path) {
  const std::filesystem::path temporary = AtomicWriteTemporaryPath(path);
  std::error_code error;
  const std::filesystem::file_type type = std::filesystem::symlink_status(temporary, error).type();
  // A link is removed, never followed; a folder of that name is not a write's and stays.
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none ||
      type == std::filesystem::file_type::directory) {
    return false;
  }
  return std::filesystem::remove(temporary, error);
}

std::filesystem::path FreeSetAsidePath(const std::filesystem::path& path,
                                       std::span<const std::string_view> companions) {
  const auto taken = [](const std::filesystem::path& candidate) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, error);
    // A name that cannot be looked at is not free either.
    return status.type() != std::filesystem::file_type::not_found;
  };
  for (int number = 1; number <= kMaxSetAsideNumber; ++number) {
    std::filesystem::path aside = path;
    // For "s.db" the names run "s.db.bad", "s.db.bad2", "s.db.bad3"; there is no ".bad1". With the
    // companion "-wal", an existing "s.db.bad-wal" alone is enough to pass over "s.db.bad".
    aside += number == 1 ? std::string(".bad") : fmt::format(".bad{}", number);
    bool free = !taken(aside);
    for (const std::string_view companion : companions) {
      if (!free) break;
      std::filesystem::path part = aside;
      part += companion;
      free = !taken(part);
    }
    if (free) return aside;
  }
  return {};
}

std::optional<std::filesystem::path> SetAside(const std::filesystem::path& path, std::string* error,
                                              std::span<const std::string_view> companions) {
  // The empty suffix stands for the file itself, so the loops below treat it like a companion and
  // move it first.
  std::vector<std::string_view> suffixes{std::string_view()};
  suffixes.insert(suffixes.end(), companions.begin(), companions.end());
  std::vector<std::string_view> present;
  for (const std::string_view suffix : suffixes) {
    std::filesystem::path part = path;
    part += suffix;
    std::error_code status_error;
    if (std::filesystem::symlink_status(part, status_error).type() !=
        std::filesystem::file_type::not_found) {
      present.push_back(suffix);
    }
  }
  // An empty path means there was nothing to move, which callers must tell apart from the nullopt
  // of a failure.
  if (present.empty()) return std::filesystem::path();
  const std::filesystem::path aside = FreeSetAsidePath(path, companions);
  if (aside.empty()) {
    if (error != nullptr) {
      *error = fmt::format("cannot move {} aside: every name up to {}.bad{} is taken",
                           path.string(), path.filename().string(), kMaxSetAsideNumber);
    }
    return std::nullopt;
  }
  for (const std::string_view suffix : present) {
    std::filesystem::path from = path;
    from += suffix;
    std::filesystem::path to = aside;
    to += suffix;
    std::error_code rename_error;
    std::filesystem::rename(from, to, rename_error);
    // A file that vanished since it was listed is no failure. Any other error stops the loop, and
    // parts moved earlier stay under the new name.
    if (rename_error && rename_error != std::errc::no_such_file_or_directory) {
      if (error != nullptr) {
        *error = fmt::format("cannot move {} aside: {}", from.string(), rename_error.message());
      }
      return std::nullopt;
    }
  }
  return aside;
}

void SetAtomicWriteStageHook(AtomicWriteStageHook hook) {
  g_atomicWriteStageHook.store(hook, std::memory_order_release);
}

}  // namespace loom::filesystem
