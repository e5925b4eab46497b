#include <io.h>

#include "runtime/filesystem/atomic_file_host.h"

namespace loom::filesystem {

std::FILE* OpenForAtomicWrite(const std::filesystem::path& path) {
  return _wfopen(path.c_str(), L"wb");
}

bool SyncAtomicWriteFile(std::FILE* file) { return _commit(_fileno(file)) == 0; }

// The folder entry of a rename is written with the folder; nothing to push here.
void SyncAtomicWriteFolder(const std::filesystem::path&) {}

}  // namespace loom::filesystem
