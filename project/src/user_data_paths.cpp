/*
 * Settles where a portable run keeps its data and refuses to start when that folder is in use or
 * the game module is absent. ConfigurePortablePaths drives the rest: it trims old logs, picks the
 * user-data folder from the location file or the default beside the executable, locks it, writes
 * the README, checks for the module and only then patches texts and reports overridden root flags.
 * The order matters, because a second game must be turned away before it writes into a folder the
 * first one uses. The locks taken live in a static map, the one piece of state that outlasts a
 * call.
 */
#include "project/src/user_data_paths.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "project/src/string_tables.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/filesystem/folder_lock.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/logging/logging.h"
#include "runtime/ui/message_box.h"
#include "sdk/share/loomwork/path_text.h"

namespace fwk {
namespace {

// Matched case-sensitively against the start of a log's file name. A log written under another
// prefix is passed over by RotateLogs and stays on disk, so the two must change together.
constexpr std::string_view kLogPrefix = "flarewick_";
// The location file holds one path; a larger file is no such file, and reading it whole would
// hold the start before its first line.
constexpr uint64_t kMaxUserDataLocationBytes = 64u << 10;

// The README's folder lines, relative to the user-data folder, with this system's separators.
std::string ReadmePath(std::initializer_list<std::string_view> parts, bool folder) {
  std::filesystem::path path;
  for (const std::string_view part : parts) path /= loom::PathFromUtf8(part);
  std::string text = loom::Utf8FromPath(path.make_preferred());
  if (folder) text += static_cast<char>(std::filesystem::path::preferred_separator);
  return text;
}

// A portable run keeps its folders beside the executable whatever the root flags say: a root
// given anyway is named with the folder the run uses instead.
void ReportReplacedRoot(std::string_view flag, const std::string& given,
                        const std::filesystem::path& used) {
  // Both sides are compared as normalized text without touching the disk. An extra "./" in the
  // flag makes no difference, but a relative spelling of the same folder still counts as different
  // and is reported.
  if (given.empty() || loom::PathFromUtf8(given).lexically_normal() == used.lexically_normal()) {
    return;
  }
  LOOM_LOG_WARN("core", "FWK: --{} {} is not used by a portable run; it uses {}", flag,
                loom::logging::EchoText(given), loom::Utf8FromPath(used));
}

}  // namespace

void RotateLogs(const std::filesystem::path& logs_folder, size_t keep) {
  // The write time is read once and stored beside the path, because sorting needs an order that
  // cannot change while it runs.
  struct Candidate {
    std::filesystem::file_time_type written;
    std::filesystem::path path;
  };
  std::vector<Candidate> candidates;
  std::error_code error;
  std::filesystem::directory_iterator it(logs_folder, error);
  if (error) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return;
    // Kept apart from `error`, so one unreadable entry is skipped without making the test after
    // the loop give up the whole rotation.
    std::error_code entry_error;
    const std::filesystem::path& path = it->path();
    if (!it->is_regular_file(entry_error) || path.extension() != ".log" ||
        !loom::Utf8FromPath(path.filename()).starts_with(kLogPrefix)) {
      continue;
    }
    const std::filesystem::file_time_type written = it->last_write_time(entry_error);
    if (entry_error) continue;
    candidates.push_back({written, path});
  }
  // A failed increment turns the iterator into the end one, so the loop just stops. Testing
  // `error` here keeps a partly read folder from being rotated.
  if (error || candidates.size() <= keep) return;
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.written > b.written; });
  // Newest come first, so with 7 logs and `keep` 5 the entries at 5 and 6 go. A file that cannot
  // be removed is left, and the loop carries on with the next.
  for (size_t i = keep; i < candidates.size(); ++i) {
    std::filesystem::remove(candidates[i].path, error);
  }
}

// Only the first line counts: a blank first line gives an empty path even when a later line names
// a folder. The mark has to go first, or it would become part of the path. For example, a mark
// followed by "  D:\Saves \r\nnote" is cut to "  D:\Saves ", then trimmed at the end and the front
// to "D:\Saves".
std::filesystem::path ParseUserDataLocation(std::string_view text) {
  if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = text.substr(0, text.find_first_of("\r\n"));
  const size_t last = text.find_last_not_of(" \t");
  text = last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
  const size_t first = text.find_first_not_of(" \t");
  text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
  if (text.empty()) return {};
  const std::filesystem::path path = loom::PathFromUtf8(text);
  // A relative path is refused because it would depend on the folder the game was started from.
  if (!path.is_absolute()) return {};
  return path.lexically_normal().make_preferred();
}

std::filesystem::path ReadUserDataLocation(const std::filesystem::path& executable_folder) {
  const loom::filesystem::FileContents contents = loom::filesystem::ReadRegularFile(
      executable_folder / loom::PathFromUtf8(kUserDataLocationFile), kMaxUserDataLocationBytes);
  // Having no location file is the normal case and passes silently; other read failures are logged
  // below. Both give the empty path that the caller takes as "use the default".
  if (contents.missing) return {};
  if (!contents.ok()) {
    // As without the file: the saves stay beside the executable.
    LOOM_LOG_WARN("core", "FWK: the save folder's location is not read: {}", contents.problem());
    return {};
  }
  return ParseUserDataLocation(contents.bytes);
}

void WriteUserDataReadme(const std::filesystem::path& user_data_folder, bool redirected) {
  std::string out;
  // The player reads it with the system's editors; the lines end as the game's own texts do.
  const auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  line("Flarewick - Portable User Data");
  line(std::string(39, '='));
  line("");
  const auto section = [&line](std::string_view heading, const std::string& path) {
    line(heading);
    line("  " + path);
    line("");
  };
  section("PLAYER 1 SAVE DATA", ReadmePath({"4E4D2017", "profile", "User"}, true));
  section("PLAYER 2 SAVE DATA (local multiplayer)",
          ReadmePath({"4E4D2017", "profile", "Player2"}, true));
  section("GLIMMERSET DLC", ReadmePath({"0000000000000000", "4E4D2017", "00000002"}, true));
  section("ACHIEVEMENT PROGRESS", ReadmePath({"achievements", "4E4D2017.toml"}, false));
  section("RUNTIME/SHADER CACHE (safe to delete)", ReadmePath({"cache"}, true));
  line("The numbered folders use the Xbox 360 storage layout.");
  line("Do not rename or move them individually. To back up or move");
  if (redirected) {
    line("your saves, copy this entire folder. To change it, use");
    line("Save folder in setup (Help & Options > Settings > Run Setup).");
  } else {
    line("the game, copy the entire Flarewick folder.");
  }
  // Made fresh: whatever has its name goes first, and the file is created only where nothing
  // is, so a link left at the name is never written through to a file outside the folder.
  const std::filesystem::path readme = user_data_folder / loom::PathFromUtf8(kUserDataReadme);
  // The result of the removal is not looked at: if something still has the name, the exclusive
  // open below fails and the README is simply not written.
  std::error_code error;
  std::filesystem::remove(readme, error);
  // "x" refuses an existing name, and "b" keeps the "\r\n" already in the text from being
  // translated again on Windows.
  if (std::FILE* file = std::fopen(readme.c_str(), "wbx")) {
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
  }
}

// Returns false only when LockFolder answers kHeldElsewhere. A failed attempt returns true but is
// not entered in the map, so a later call for that folder tries again.
bool LockUserData(const std::filesystem::path& folder) {
  static std::mutex held_lock;
  static std::map<std::filesystem::path, std::unique_ptr<loom::filesystem::FolderLock>> held;
  // Covers the lookup and the locking together, so two threads asking for one folder cannot both
  // go on to LockFolder.
  std::lock_guard guard(held_lock);
  if (held.count(folder) != 0) return true;
  std::unique_ptr<loom::filesystem::FolderLock> lock;
  std::string error;
  switch (loom::filesystem::LockFolder(folder, std::string(kUserDataLockFile), lock, &error)) {
    case loom::filesystem::FolderLockResult::kHeld:
      // The map takes ownership, since the local pointer is destroyed on return. Nothing here
      // erases an entry.
      held.emplace(folder, std::move(lock));
      return true;
    case loom::filesystem::FolderLockResult::kHeldElsewhere:
      return false;
    case loom::filesystem::FolderLockResult::kFailed:
      break;
  }
  LOOM_LOG_WARN("core",
                "FWK: the user data folder cannot be locked ({}); a second game started on it "
                "would not be stopped",
                error);
  return true;
}

PortablePaths ConfigurePortablePaths(FlarewickApp* app,
                                     const std::filesystem::path& executable_folder,
                                     loom::PathConfig& paths) {
  RotateLogs(executable_folder / "logs");

  std::filesystem::path user_data = executable_folder / "userdata";
  bool redirected = false;
  if (const std::filesystem::path location = ReadUserDataLocation(executable_folder);
      !location.empty()) {
    std::error_code error;
    // A named folder that is absent is not created; the default is used for this run. The location
    // file is left as it is, so the next start tries the same folder again.
    if (std::filesystem::is_directory(location, error)) {
      user_data = location;
      redirected = true;
    } else {
      loom::ui::ShowMessageBox(
          loom::ui::SimpleMessageBoxType::kWarning, "Flarewick",
          "Your save folder is not available:\n" + loom::Utf8FromPath(location) +
              "\n\nThe game will use the default save folder (resources\\userdata) this time. To "
              "use your save folder, close the game, reconnect its drive and open Flarewick.exe.");
    }
  }
  // Set before the lock and the module check, so these two roots are filled in even when the
  // function returns kUserDataInUse or kNoGameFiles. The game data root is set only on the way to
  // kReady.
  paths.user_data_root = user_data;
  paths.cache_root = user_data / "cache";

  std::error_code error;
  // Judged by `error`, not by the return value, which is also false when the folder already
  // exists.
  std::filesystem::create_directories(user_data, error);
  if (error) {
    // Kept until the log file is open, then written there first.
    LOOM_LOG_WARN("core",
                  "FWK: cannot create the user data folder {}: {}; nothing will be saved this run",
                  loom::Utf8FromPath(user_data), error.message());
  }
  // Without a folder there is nothing to lock, so a failed creation skips this step and the run
  // goes on. The README and the patching below write or receive this folder and must stay after
  // the lock.
  if (!error && !LockUserData(user_data)) {
    LOOM_LOG_ERROR("core", "FWK: another running game uses the user data folder {}",
                   loom::Utf8FromPath(user_data));
    loom::ui::ShowMessageBox(
        loom::ui::SimpleMessageBoxType::kError, "Flarewick",
        "Flarewick is already running with this save folder:\n" + loom::Utf8FromPath(user_data) +
            "\n\nTwo games on one save folder would write over each other's progress. Use the "
            "game that is open, or close it before you start Flarewick again.");
    return PortablePaths::kUserDataInUse;
  }
  WriteUserDataReadme(user_data, redirected);

  const std::filesystem::path game_data = executable_folder / "assets";
  // A check that fails for another reason than absence (a folder that may not be read) counts as
  // absent too: the player gets the same box instead of a crash.
  std::error_code check_error;
  if (!std::filesystem::exists(game_data / "default.xex", check_error)) {
    if (check_error) {
      LOOM_LOG_ERROR("core", "FWK: cannot check the game module in {}: {}",
                     loom::Utf8FromPath(game_data), check_error.message());
    } else {
      LOOM_LOG_ERROR("core", "FWK: no game files: default.xex was looked for in {}",
                     loom::Utf8FromPath(game_data));
    }
    loom::ui::ShowMessageBox(loom::ui::SimpleMessageBoxType::kHelp, "Game files required",
                             "Open Flarewick.exe in the portable root and select your original "
                             "package.");
    return PortablePaths::kNoGameFiles;
  }
  // Reached only once the folder question is settled and default.xex is found, so a refused start
  // changes no texts.
  InjectPcStrings(game_data);
  PatchStringTableAndContent(app, game_data, user_data);
  paths.game_data_root = game_data;
  // The flags are only compared with the roots already chosen; their values are not applied here.
  ReportReplacedRoot("game_data_root", loom::cvar::flags::GameDataRoot(), paths.game_data_root);
  ReportReplacedRoot("user_data_root", loom::cvar::flags::UserDataRoot(), paths.user_data_root);
  ReportReplacedRoot("cache_root", loom::cvar::flags::CacheRoot(), paths.cache_root);
  return PortablePaths::kReady;
}

}  // namespace fwk
