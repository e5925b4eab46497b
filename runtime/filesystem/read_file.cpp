/*
 * Opens and reads regular files, turning failures into a refusal record that the caller can test.
 * OpenRegularFile checks the kind of entry, then its size, then opens it; ReadRegularFile builds
 * on that and copies its refusal before reading in chunks. An empty reason is what marks success,
 * so a failing branch must set one.
 */
#include "runtime/filesystem/read_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace loom::filesystem {

std::string FileRefusal::problem() const { return fmt::format("{}: {}", path.string(), why); }

OpenedFile OpenRegularFile(const std::filesystem::path& path, uint64_t max_bytes) {
  OpenedFile opened;
  opened.path = path;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Tested before the error code, which may also be set when nothing is at the path; the other
  // order would lose the missing flag.
  if (status.type() == std::filesystem::file_type::not_found) {
    opened.why = "no such file";
    opened.missing = true;
    return opened;
  }
  if (error) {
    opened.why = fmt::format("cannot be looked at ({})", error.message());
  } else if (status.type() == std::filesystem::file_type::directory) {
    opened.why = "a folder, not a file";
    opened.not_a_file = true;
  } else if (status.type() != std::filesystem::file_type::regular) {
    opened.why = "not a regular file";
    opened.not_a_file = true;
  }
  if (!opened.ok()) return opened;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    opened.why = fmt::format("its size cannot be taken ({})", error.message());
    return opened;
  }
  if (size > max_bytes) {
    opened.why = fmt::format("larger than {} bytes", max_bytes);
    opened.too_large = true;
    return opened;
  }
  errno = 0;
  opened.file.reset(std::fopen(path.string().c_str(), "rb"));
  if (!opened.file) {
    opened.why = fmt::format("cannot be opened ({})", std::strerror(errno));
    return opened;
  }
  opened.size = size;
  return opened;
}

FileContents ReadRegularFile(const std::filesystem::path& path, uint64_t max_bytes) {
  OpenedFile opened = OpenRegularFile(path, max_bytes);
  FileContents contents;
  // Copies just the shared base, with the path, reason and flags; the open file stays with
  // `opened`, which closes it on return.
  static_cast<FileRefusal&>(contents) = opened;
  if (!opened.ok()) return contents;
  // The size is where the reading starts, not a promise: a file that changes on the way is read
  // to its end, and never past `max_bytes`.
  contents.bytes.reserve(static_cast<size_t>(opened.size));
  char buffer[64 * 1024];
  for (;;) {
    errno = 0;
    const size_t read = std::fread(buffer, 1, sizeof(buffer), opened.file.get());
    contents.bytes.append(buffer, read);
    // With a limit of 100000, a file that grew to 150000 is refused after the second chunk, at
    // 131072 bytes.
    if (contents.bytes.size() > max_bytes) {
      contents.bytes.clear();
      contents.why = fmt::format("larger than {} bytes", max_bytes);
      contents.too_large = true;
      return contents;
    }
    if (read < sizeof(buffer)) break;
  }
  // A short read means either the end or an error, and the stream's error flag tells them apart.
  if (std::ferror(opened.file.get()) != 0) {
    contents.bytes.clear();
    contents.why = fmt::format("a read failed ({})", std::strerror(errno));
  }
  return contents;
}

}  // namespace loom::filesystem
