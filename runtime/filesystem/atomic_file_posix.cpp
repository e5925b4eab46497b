#include <fcntl.h>
#include <unistd.h>

#include "runtime/filesystem/atomic_file_host.h"

namespace loom::filesystem {

std::FILE* OpenForAtomicWrite(const std::filesystem::path& path) {
  return std::fopen(path.c_str(), "wb");
}

bool SyncAtomicWriteFile(std::FILE* file) { return fsync(fileno(file)) == 0; }

void SyncAtomicWriteFolder(const std::filesystem::path& folder) {
  const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

}  // namespace loom::filesystem
