// project/src/music_picker.h: how the player chooses the Visualiser's music. The desktop's own
// file chooser (zenity, found on PATH and started without a shell) when there is one; otherwise
// a path field in the window, drawn by the ImGui drawer, that takes a file or a folder (whose
// files are then played). Either runs on the player's picker thread and waits for the answer.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/visualiser_music.h"

namespace loom::ui {
class ImGuiDrawer;
}

namespace fwk::music {

inline constexpr char kPickerTitle[] = "Choose music for the Visualiser";

// What zenity puts between the chosen paths. Its paths are absolute and canonical, so two
// slashes stand only at the very start of one, and a name keeps every byte it holds (a newline
// too).
inline constexpr std::string_view kPickerSeparator = "//";

// zenity's answer (paths joined by kPickerSeparator, then a newline) as the paths; nullopt for an
// answer holding anything but absolute paths, so no part of a name is ever taken for a path.
std::optional<std::vector<std::filesystem::path>> SplitPickerAnswer(std::string_view text);

// What the system chooser answered.
struct SystemPick {
  enum class Kind { kChosen, kCancelled, kUnavailable };
  Kind kind = Kind::kUnavailable;
  std::vector<std::filesystem::path> files;
};

// zenity's file selection, several files at once, music files first in its filter.
class SystemFilePicker {
 public:
  // `program` is looked up on PATH.
  explicit SystemFilePicker(std::string program = "zenity") : program_(std::move(program)) {}
  // Waits for the chooser: exit 0 with the paths; exit 1 a cancel; no such program unavailable.
  // Any other end, and an answer that is not paths, is logged and counts as a cancel.
  SystemPick Run();
  // Ends a chooser that is open (its Run then answers cancelled).
  void End();

 private:
  std::string program_;
  std::mutex child_mutex_;
  pid_t child_ = 0;  // the open chooser's process (and group) id, 0 for none
};

// The files a typed path stands for: the file itself, or the regular files directly inside a
// folder. Empty, with `why` saying so, when it names neither or a folder without files.
std::vector<std::filesystem::path> FilesForPath(const std::filesystem::path& path,
                                                std::string* why);

// The path field for a machine without a chooser. `post` runs work on the UI thread, where the
// field's dialog is made, drawn and destroyed.
class PathFieldPicker {
 public:
  // False when the work could not be posted.
  using Post = std::function<bool(std::function<void()>)>;
  PathFieldPicker(Post post, std::function<loom::ui::ImGuiDrawer*()> drawer);
  ~PathFieldPicker();
  // Shows the field and waits for Play (with the files) or Cancel.
  PickResult Run();
  void End();

  struct Exchange;  // what the dialog and the waiting thread share

 private:
  Post post_;
  std::function<loom::ui::ImGuiDrawer*()> drawer_;
  std::shared_ptr<Exchange> current_;
  std::mutex mutex_;
};

// The system chooser, falling back to the path field when there is none.
class MusicPicker {
 public:
  MusicPicker(PathFieldPicker::Post post, std::function<loom::ui::ImGuiDrawer*()> drawer,
              std::string program = "zenity");
  PickResult Pick();
  void End();

 private:
  SystemFilePicker system_;
  PathFieldPicker field_;
};

}  // namespace fwk::music
