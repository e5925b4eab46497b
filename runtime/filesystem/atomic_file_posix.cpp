#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/filesystem/atomic_file_host.h"

namespace loom::filesystem {

std::FILE* OpenForAtomicWrite(const std::filesystem::path& path) {
  // Whatever has the name goes first, a file a crash left or a link planted there, and the file
  // is then made anew, never through a link: the bytes land in the folder being saved into and
  // nowhere else. A link planted between the two makes the open fail, as a folder of that name
  // makes the removal fail.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    const int code = errno;
    close(descriptor);
    errno = code;
  }
  return file;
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
