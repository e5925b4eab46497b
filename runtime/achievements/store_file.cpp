/*
 * Replaces a file by writing a temporary one and renaming it, with a message for the step that
 * failed.
 */
#include "runtime/achievements/store_file.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

namespace loom::system {

bool WriteStoreFile(const std::filesystem::path& file, std::string_view text,
                    std::string& problem) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  std::error_code ignored;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      problem = fmt::format("cannot create {}", temporary.string());
      return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a full disk may show only now; the check has to
    // follow it.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ignored);
      problem = fmt::format("cannot write {}", temporary.string());
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) {
    // `ignored` keeps a failed removal from replacing the rename's error.
    std::filesystem::remove(temporary, ignored);
    problem = fmt::format("cannot replace {}: {}", file.string(), error.message());
    return false;
  }
  return true;
}

}  // namespace loom::system
