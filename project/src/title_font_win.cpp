#include <windows.h>

#include <system_error>

#include "project/src/title_font.h"

namespace fwk {

std::filesystem::path FindTitleFontFile() {
  char folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const std::filesystem::path file = std::filesystem::path(folder) / "Fonts" / "segoeuib.ttf";
  std::error_code error;
  return std::filesystem::is_regular_file(file, error) ? file : std::filesystem::path();
}

}  // namespace fwk
