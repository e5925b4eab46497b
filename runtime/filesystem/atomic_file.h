// runtime/filesystem/atomic_file.h: replacing a file so that a crash or a failed write never
// leaves it torn: the bytes go to a temporary file beside it, reach the disk, and the temporary
// file is then renamed over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace loom::filesystem {

// The temporary file WriteFileAtomically uses for `path`: the same name with ".tmp" added, in the
// same folder (a rename is only atomic within one file system).
std::filesystem::path AtomicWriteTemporaryPath(const std::filesystem::path& path);

// Writes `bytes` as the new content of `path`. On failure the old file (if any) is untouched, the
// temporary file is removed, `error` says what went wrong and the result is false. The folder must
// exist. Writers in one process are serialised; whatever stands at the temporary name (a leftover
// from a crash, a link) is removed and the temporary made anew, so the bytes never go anywhere
// but the folder of `path`.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);

// Removes what a write of `path` ended midway (a crash, a kill) left, or what was planted at its
// temporary name: any entry but a folder, a link itself and not what it leads to. True when one
// was removed.
bool RemoveLeftoverTemporaryFile(const std::filesystem::path& path);

// The highest number a set-aside name takes (".bad999").
inline constexpr int kMaxSetAsideNumber = 999;

// Where a damaged file is kept when a writer will not overwrite it: the same name with ".bad"
// added, or when that is taken ".bad2", ".bad3" and on, so that no copy kept earlier is written
// over. A name is taken when it exists, or when it does with any of `companions` added (a
// database's "-wal" and "-shm" go with it). Empty when every name up to ".bad999" is taken.
std::filesystem::path FreeSetAsidePath(const std::filesystem::path& path,
                                       std::span<const std::string_view> companions = {});
// Moves `path` to FreeSetAsidePath(path, companions), and each existing `path` + companion to that
// name + the same companion. The result is the name taken, empty when nothing existed to move;
// nullopt when a move failed: `error` says why, and the file it failed on stays where it is.
std::optional<std::filesystem::path> SetAside(const std::filesystem::path& path,
                                              std::string* error = nullptr,
                                              std::span<const std::string_view> companions = {});

// The steps of WriteFileAtomically, for tests that end the process in the middle of one.
enum class AtomicWriteStage : uint8_t { kCreated, kWritten, kSynced, kRenamed };
using AtomicWriteStageHook = void (*)(AtomicWriteStage stage);
// Called after each step of every atomic write in the process; null (the default) for none.
void SetAtomicWriteStageHook(AtomicWriteStageHook hook);

}  // namespace loom::filesystem
