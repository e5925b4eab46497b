// runtime/filesystem/folders.h: the host folders the framework starts from: where the executable
// is, and the user's base folder for application data.
#pragma once

#include <filesystem>

namespace loom::filesystem {

// The folder holding the running executable (links resolved). Empty when the host cannot say.
std::filesystem::path GetExecutableFolder();

// The user's base folder for application data; the framework appends the application name.
//   Linux and other POSIX hosts: $XDG_DATA_HOME when it is an absolute path, else
//   $HOME/.local/share (the home folder from the user database when HOME is unset).
//   Windows: the roaming application-data folder (%APPDATA%).
// Empty when none of these can be found.
std::filesystem::path GetUserFolder();

}  // namespace loom::filesystem
