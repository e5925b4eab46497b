#include "runtime/online/database_path.h"

#include <fmt/format.h>

#include <iterator>
#include <utility>

namespace loom::online {

DatabasePath::DatabasePath(DatabasePath&& other) noexcept
    : name_(std::move(other.name_)),
      vfs_(std::exchange(other.vfs_, nullptr)),
      folder_(std::exchange(other.folder_, -1)) {
  other.name_.clear();
}

DatabasePath& DatabasePath::operator=(DatabasePath&& other) noexcept {
  if (this != &other) {
    DatabasePath old(std::move(*this));
    name_ = std::move(other.name_);
    other.name_.clear();
    vfs_ = std::exchange(other.vfs_, nullptr);
    folder_ = std::exchange(other.folder_, -1);
  }
  return *this;
}

std::string DatabasePath::Uri(std::string_view query) const {
  // Every byte but the unreserved ones and the separators is escaped, so a '?', '#' or '%' in a
  // folder's name stays part of the path. A name with a drive first (Windows) gets the leading '/'
  // that SQLite drops again there.
  constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';
  std::string uri = "file:";
  if (!name_.empty() && name_.front() != '/') uri += '/';
  for (const char c : name_) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else if (kBackslashSeparates && c == '\\') {
      uri += '/';
    } else {
      fmt::format_to(std::back_inserter(uri), "%{:02X}", byte);
    }
  }
  if (!query.empty()) uri.append("?").append(query);
  return uri;
}

}  // namespace loom::online
