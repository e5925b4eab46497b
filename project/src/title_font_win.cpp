/*
 * Looks for fixed file names, in order of preference, in the Fonts folder below the Windows
 * directory.
 */
#include <windows.h>

#include <initializer_list>
#include <system_error>

#include "project/src/title_font.h"

namespace fwk {

namespace {

// The first of the files in the system's font folder that is there.
std::filesystem::path FindSystemFontFile(std::initializer_list<const char*> names) {
  char folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  // 0 means the call failed; a length of MAX_PATH or more is the size it needed, with no usable
  // path in the buffer.
  if (length == 0 || length >= MAX_PATH) return {};
  for (const char* name : names) {
    const std::filesystem::path file = std::filesystem::path(folder) / "Fonts" / name;
    // With an error code, a failed query counts as a missing file instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return {};
}

}  // namespace

std::filesystem::path FindTitleFontFile() { return FindSystemFontFile({"segoeuib.ttf"}); }

std::filesystem::path FindInterfaceFontFile() {
  return FindSystemFontFile({"DejaVuSans.ttf", "segoeui.ttf"});
}

}  // namespace fwk
