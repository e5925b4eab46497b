// runtime/filesystem/read_file.h: the one way the port, the runtime and the game read a file the
// player or the disc gives them. A folder, a device or a file whose read fails would otherwise
// reach the streams' own errors (an exception out of a read, or a silent empty text); here each
// is a refusal that names the path, and the caller takes its own path for a file it cannot use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace loom::filesystem {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// Why a file was refused, and its path.
struct FileRefusal {
  std::filesystem::path path;
  std::string why;          // empty when nothing was refused
  bool missing = false;     // nothing is at the path: many readers take that as a normal case
  bool not_a_file = false;  // a folder or another kind of entry is at the path
  bool too_large = false;   // larger than the reader takes

  bool ok() const { return why.empty(); }
  // "<path>: <why>", for a log line.
  std::string problem() const;
};

// A regular file opened for reading, with its size.
struct OpenedFile : FileRefusal {
  FilePointer file;  // open when ok()
  uint64_t size = 0;
};

struct FileContents : FileRefusal {
  std::string bytes;  // the whole file when ok(), else empty
};

// Opens the regular file at `path` (a link to one counts) for reading. Refused: nothing at the
// path, a folder or another kind of file, a size that cannot be taken or is above `max_bytes`,
// an open error.
OpenedFile OpenRegularFile(const std::filesystem::path& path,
                           uint64_t max_bytes = std::numeric_limits<uint64_t>::max());

// Reads the whole of the regular file at `path`: refused as OpenRegularFile refuses, and for a
// read error.
FileContents ReadRegularFile(const std::filesystem::path& path,
                             uint64_t max_bytes = std::numeric_limits<uint64_t>::max());

}  // namespace loom::filesystem
