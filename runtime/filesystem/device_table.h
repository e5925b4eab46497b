// runtime/filesystem/device_table.h: the console path devices the game opens files through, and
// their mapping to host folders.
//
// A console path is `device:` followed by a path with "\" (or "/") separators, e.g.
// "game:\Data\tuning.ini" or "d:\default.xex". Devices and file names compare without regard to
// ASCII case, as the console's file system does. Each device maps to a host root; nothing that a
// path says can reach outside its root.
//
// Devices made from the five roots of a PathConfig (a root that is empty gives no device):
//   "game:", "d:"  game data       "update:"    update data      "cache:"  cache
//   "user:"        user data       "metadata:"  metadata
// Further devices (content items opened under a root name) are added with Mount.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "runtime/filesystem/path_config.h"
#include "runtime/status.h"

namespace loom::filesystem {

// Whether `host_path`, links followed (a dangling one to where it points), lies below `root`. A
// root that is not on disk holds no links, so everything counts as inside it. Resolve refuses a
// path for which this is false.
bool StaysInsideRoot(const std::filesystem::path& host_path, const std::filesystem::path& root);

class DeviceTable {
 public:
  DeviceTable() = default;
  // The devices of the five roots; the configuration file has none.
  explicit DeviceTable(const PathConfig& roots);
  DeviceTable(const DeviceTable&) = delete;
  DeviceTable& operator=(const DeviceTable&) = delete;

  // `device` with or without its colon ("dlc0" or "dlc0:"): letters, digits, "_" and "-", at
  // most 32 characters (kInvalidParameter otherwise). A name already mounted is refused with
  // kAccessDenied: unmount it first. `root` must not be empty (kInvalidParameter).
  Status Mount(std::string_view device, const std::filesystem::path& root);
  // kObjectNameNotFound when the device is not mounted.
  Status Unmount(std::string_view device);
  std::optional<std::filesystem::path> RootOf(std::string_view device) const;

  // Turns a console path into the host path below its device's root. The path need not exist:
  // each component is matched against the folder's entries, the exact name first and then one
  // that differs only in case; from the first component that matches nothing the rest is taken
  // as written (so a file can be created). Results:
  //   kSuccess             `host_path` is set.
  //   kObjectPathNotFound  no "device:" prefix, or a device that is not mounted.
  //   kAccessDenied        the path leaves the root: a ".." above it, a component holding ":"
  //                        (a host drive or stream), or a host link below the root that points
  //                        outside it.
  //   kInvalidParameter    the path holds a NUL character.
  // `host_path` is left alone unless the result is kSuccess.
  Status Resolve(std::string_view console_path, std::filesystem::path& host_path) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::filesystem::path, std::less<>> devices_;  // lower-case names
};

}  // namespace loom::filesystem
