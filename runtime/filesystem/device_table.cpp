/*
 * Maps console paths to host paths through a locked table of device roots. Resolve splits off the
 * device, copies its root out of the table, reduces the rest to plain components without touching
 * the disk, then matches these one by one against the real folders. The containment rule is kept
 * twice: in the text, where ".." may not climb past the root, and on the disk, where links are
 * followed and the result compared with the real root. Device names pass through one normalising
 * helper, so mounting, unmounting and lookup agree on the key.
 */
#include "runtime/filesystem/device_table.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "runtime/ascii_case.h"

namespace loom::filesystem {

namespace {

constexpr size_t kMaxDeviceNameLength = 32;

// Gives the table's form of a device name: "DLC0:" and "dlc0" both become "dlc0". Only one
// trailing colon is dropped, before the length is checked, so it does not count towards the limit
// and "dlc0::" is refused.
std::optional<std::string> DeviceKey(std::string_view device) {
  if (!device.empty() && device.back() == ':') {
    device.remove_suffix(1);
  }
  if (device.empty() || device.size() > kMaxDeviceNameLength) {
    return std::nullopt;
  }
  for (const char c : device) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) {
      return std::nullopt;
    }
  }
  return ToLowerAscii(device);
}

// Going through char8_t makes the path read the bytes as UTF-8 whatever the host's narrow encoding
// is; Utf8FromPath is the way back.
std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Names that some hosts shorten to "." or ".." (trailing dots and blanks are dropped on Windows).
bool IsDotsAndBlanksOnly(std::string_view component) {
  return component.find_first_not_of(". ") == std::string_view::npos;
}

// The components below the device, ".." applied. False when the path climbs above its root or
// names something the host would read as a drive or stream.
bool SplitBelowRoot(std::string_view rest, std::vector<std::string_view>& components) {
  // `start` ends at size + 1, so the last component is handled even without a separator after it,
  // and an empty `rest` gives no components, meaning the root itself. The views point into `rest`,
  // whose text must outlive them.
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) {
      end = rest.size();
    }
    const std::string_view component = rest.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") {
      continue;
    }
    // For "a\..\b" the "a" is pushed, then popped, leaving "b"; for "a\..\..\b" the second ".."
    // finds nothing to pop and the path is refused.
    if (component == "..") {
      if (components.empty()) {
        return false;
      }
      components.pop_back();
      continue;
    }
    // "." and ".." were handled above, so the dots test catches forms such as "..." or ".. " that
    // could turn into a climb on the host.
    if (component.find(':') != std::string_view::npos || IsDotsAndBlanksOnly(component)) {
      return false;
    }
    components.push_back(component);
  }
  return true;
}

// The entry of `folder` named `name`, exactly or else ignoring case (the lowest such name when
// a case-sensitive host holds several).
std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& folder,
                                                 std::string_view name) {
  std::error_code error;
  const std::filesystem::path exact = folder / PathFromUtf8(name);
  // The entry itself is looked at, not what it links to, so a dangling link counts as found and is
  // left for StaysInsideRoot to judge.
  if (std::filesystem::symlink_status(exact, error).type() !=
          std::filesystem::file_type::not_found &&
      !error) {
    return std::string(name);
  }
  std::optional<std::string> match;
  // A folder that cannot be listed sets `error` and ends the loop, which reads as no match.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string entry = Utf8FromPath(it->path().filename());
    // Taking the lowest name keeps the choice independent of the listing order: of "Tuning.ini"
    // and "TUNING.ini" the latter wins, as "U" sorts before "u".
    if (EqualsIgnoringAsciiCase(entry, name) && (!match || entry < *match)) {
      match = std::move(entry);
    }
  }
  return match;
}

// Compares whole components, not characters, so "/data/game2" is not within "/data/game". The root
// counts as within itself. Both paths should be canonical, since ".." is not interpreted here.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) {
      break;  // a root ending in a separator
    }
    if (p == path.end() || *p != *r) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Host links below the root may point anywhere; the resolved file must still be inside it.
bool StaysInsideRoot(const std::filesystem::path& host_path, const std::filesystem::path& root) {
  std::error_code error;
  const std::filesystem::path real_root = std::filesystem::canonical(root, error);
  if (error) {
    return true;  // no root on disk, so nothing below it is a link
  }
  // The weak form accepts a path whose tail does not exist yet, which a file about to be created
  // needs.
  const std::filesystem::path real_path = std::filesystem::weakly_canonical(host_path, error);
  if (error || !IsWithin(real_path, real_root)) {
    return false;
  }
  // A dangling link is not resolved above, yet creating the file would follow it.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(host_path, error))) {
    std::filesystem::path target = std::filesystem::read_symlink(host_path, error);
    if (error) {
      return false;
    }
    // A relative link target counts from the folder that holds the link, not from the working
    // directory.
    if (target.is_relative()) {
      target = host_path.parent_path() / target;
    }
    target = std::filesystem::weakly_canonical(target, error);
    return !error && IsWithin(target, real_root);
  }
  return true;
}

DeviceTable::DeviceTable(const PathConfig& roots) {
  const std::pair<const char*, const std::filesystem::path*> defaults[] = {
      {"game", &roots.game_data_root},     {"d", &roots.game_data_root},
      {"update", &roots.update_data_root}, {"cache", &roots.cache_root},
      {"user", &roots.user_data_root},     {"metadata", &roots.metadata_root},
  };
  for (const auto& [name, root] : defaults) {
    if (!root->empty()) {
      Mount(name, *root);
    }
  }
}

Status DeviceTable::Mount(std::string_view device, const std::filesystem::path& root) {
  const auto key = DeviceKey(device);
  if (!key || root.empty()) {
    return status::kInvalidParameter;
  }
  std::unique_lock lock(mutex_);
  // emplace never replaces, so a device already mounted keeps its root.
  return devices_.emplace(*key, root).second ? status::kSuccess : status::kAccessDenied;
}

Status DeviceTable::Unmount(std::string_view device) {
  const auto key = DeviceKey(device);
  std::unique_lock lock(mutex_);
  if (!key || devices_.erase(*key) == 0) {
    return status::kObjectNameNotFound;
  }
  return status::kSuccess;
}

// Returns a copy made under the shared lock, so the caller can go on using the root after another
// thread unmounts the device.
std::optional<std::filesystem::path> DeviceTable::RootOf(std::string_view device) const {
  const auto key = DeviceKey(device);
  if (!key) {
    return std::nullopt;
  }
  std::shared_lock lock(mutex_);
  const auto found = devices_.find(*key);
  return found != devices_.end() ? std::optional(found->second) : std::nullopt;
}

Status DeviceTable::Resolve(std::string_view console_path, std::filesystem::path& host_path) const {
  if (console_path.find('\0') != std::string_view::npos) {
    return status::kInvalidParameter;
  }
  // The first colon ends the device: "game:\Data\a.ini" gives "game" and "\Data\a.ini". A later
  // colon lands in a component and is refused there.
  const size_t colon = console_path.find(':');
  if (colon == std::string_view::npos) {
    return status::kObjectPathNotFound;
  }
  const std::string_view device = console_path.substr(0, colon);
  if (device.find_first_of("\\/") != std::string_view::npos) {
    return status::kObjectPathNotFound;
  }
  const std::optional<std::filesystem::path> root = RootOf(device);
  if (!root) {
    return status::kObjectPathNotFound;
  }
  std::vector<std::string_view> components;
  if (!SplitBelowRoot(console_path.substr(colon + 1), components)) {
    return status::kAccessDenied;
  }

  std::filesystem::path resolved = *root;
  // Turns false at the first component with no match; the folders below it do not exist, so no
  // further lookups are made.
  bool found_so_far = true;
  for (const std::string_view component : components) {
    std::optional<std::string> entry;
    if (found_so_far) {
      entry = FindEntryIgnoringCase(resolved, component);
      found_so_far = entry.has_value();
    }
    // A component holds no separator or colon, so this append cannot replace the root with an
    // absolute path. Using the entry's own spelling lets the next lookup work on a case-sensitive
    // host.
    resolved /= PathFromUtf8(entry ? std::string_view(*entry) : component);
  }
  if (!StaysInsideRoot(resolved, *root)) {
    return status::kAccessDenied;
  }
  host_path = std::move(resolved);
  return status::kSuccess;
}

}  // namespace loom::filesystem
