// runtime/filesystem/atomic_file.h: replacing a file so that a crash or a failed write never
// leaves it torn: the bytes go to a temporary file beside it, reach the disk, and the temporary
// file is then renamed over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace loom::filesystem {

// The temporary file WriteFileAtomically uses for `path`: the same name with ".tmp" added, in the
// same folder (a rename is only atomic within one file system).
std::filesystem::path AtomicWriteTemporaryPath(const std::filesystem::path& path);

// Writes `bytes` as the new content of `path`. On failure the old file (if any) is untouched, the
// temporary file is removed, `error` says what went wrong and the result is false. The folder must
// exist. Writers in one process are serialised; a leftover temporary file from a crash is
// overwritten.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string* error = nullptr);

// Where a damaged file is kept when a writer will not overwrite it: the same name with ".bad"
// added.
std::filesystem::path SetAsidePath(const std::filesystem::path& path);
// Moves `path` to SetAsidePath(path), replacing an older one. True when it was moved or there was
// nothing to move; otherwise `error` says why and the file stays where it is.
bool SetAside(const std::filesystem::path& path, std::string* error = nullptr);

// The steps of WriteFileAtomically, for tests that end the process in the middle of one.
enum class AtomicWriteStage : uint8_t { kCreated, kWritten, kSynced, kRenamed };
using AtomicWriteStageHook = void (*)(AtomicWriteStage stage);
// Called after each step of every atomic write in the process; null (the default) for none.
void SetAtomicWriteStageHook(AtomicWriteStageHook hook);

}  // namespace loom::filesystem
