// sdk/share/loomwork: paths to and from the UTF-8 text that flags, log lines and console paths
// use, the same on every host (the narrow-string conversion of Windows would use the code page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace loom {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace loom
