// runtime/filesystem/atomic_file_host.h: the host calls behind WriteFileAtomically
// (atomic_file_posix.cpp, atomic_file_win.cpp).
#pragma once

#include <cstdio>
#include <filesystem>

namespace loom::filesystem {

// Makes `path` anew for binary writing, removing whatever entry had its name first and never
// following a link; null when it cannot (errno says why).
std::FILE* OpenForAtomicWrite(const std::filesystem::path& path);
// Pushes the file's bytes from the operating system's cache to the disk, so that the rename that
// follows can never expose a file whose content is still missing after a power cut.
bool SyncAtomicWriteFile(std::FILE* file);
// The rename itself is an entry of the folder; makes it durable too where the system allows it.
void SyncAtomicWriteFolder(const std::filesystem::path& folder);

}  // namespace loom::filesystem
