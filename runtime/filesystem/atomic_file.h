// runtime/filesystem/atomic_file.h: replacing a file so that a crash or a failed write never
// leaves it torn: the bytes go to a temporary file beside it, reach the disk, and the temporary
// file is then renamed over the old one.
#pragma once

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

}  // namespace loom::filesystem
