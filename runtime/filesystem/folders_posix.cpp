/*
 * Finds the executable's folder and the user's data folder from the system and the environment,
 * giving an empty path instead of an error.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "runtime/filesystem/folders.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace loom::filesystem {

namespace {

std::filesystem::path ExecutablePathPosix() {
  std::error_code error;
#if defined(__APPLE__)
  uint32_t size = 0;
  // This call only reports the size needed; the one below fills the buffer.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
    return {};
  }
  std::filesystem::path path = std::filesystem::canonical(buffer.data(), error);
#else
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
  return error ? std::filesystem::path() : path;
}

std::filesystem::path HomeFolderPosix() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return home;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with `found` null, so both are checked. The strings lie in
  // `buffer`; the returned path copies them before it goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::filesystem::path GetExecutableFolder() { return ExecutablePathPosix().parent_path(); }

std::filesystem::path GetUserFolder() {
  // The base-directory convention ignores a relative XDG_DATA_HOME.
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr) {
    std::filesystem::path path(data_home);
    if (path.is_absolute()) {
      return path;
    }
  }
  const std::filesystem::path home = HomeFolderPosix();
  // An empty home is returned as it is; appending to it would give the relative ".local/share",
  // which depends on the working directory.
  return home.empty() ? home : home / ".local" / "share";
}

}  // namespace loom::filesystem
