#include <system_error>

#include "runtime/online/database_path.h"

namespace loom::online {

// SQLite's Windows file layer takes long paths as they are.
DatabasePath DatabasePath::For(const std::filesystem::path& path, std::string*) {
  DatabasePath result;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  result.name_ = error ? path.string() : absolute.string();
  return result;
}

DatabasePath::~DatabasePath() = default;

}  // namespace loom::online
