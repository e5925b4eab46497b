/*
 * Finds two Windows folders: the one holding the running executable and the user's roaming
 * application data. Both functions report a failed lookup as an empty path, so a caller must test
 * the result before joining a name onto it.
 */
#include "runtime/filesystem/folders.h"

#define WIN32_LEAN_AND_MEAN
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#if defined(_MSC_VER)
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "ole32.lib")
#endif

namespace loom::filesystem {

std::filesystem::path GetExecutableFolder() {
  // Long paths do not fit MAX_PATH: grow the buffer until the name is not cut.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    // Doubling from 260 ends at 33280, so that size still gets one try before the loop gives up.
    if (buffer.size() >= 32768) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path GetUserFolder() {
  PWSTR folder = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
  }
  CoTaskMemFree(folder);
  std::wstring app_data(MAX_PATH, L'\0');
  DWORD length =
      GetEnvironmentVariableW(L"APPDATA", app_data.data(), static_cast<DWORD>(app_data.size()));
  // On success the length leaves out the terminator; when the buffer is too small it counts it, so
  // a result of 300 means resizing to 300 and asking again.
  if (length >= app_data.size()) {
    app_data.resize(length);
    length =
        GetEnvironmentVariableW(L"APPDATA", app_data.data(), static_cast<DWORD>(app_data.size()));
  }
  if (length > 0 && length < app_data.size()) {
    app_data.resize(length);
    return app_data;
  }
  return {};
}

}  // namespace loom::filesystem
