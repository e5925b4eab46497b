/*
 * Gets a choice of music from the user, through the system chooser or else through a path field
 * drawn in the window. For the field, a waiting thread in Run and a dialog on the UI thread share
 * an Exchange, which takes one answer and wakes the waiter. Play, Cancel, End and a failed post
 * all finish through that same Answer, so Run has a single place to wait.
 */
#include "project/src/music_picker.h"

#include <imgui.h>

#include <array>
#include <system_error>

#include "runtime/logging/logging.h"
#include "runtime/ui/imgui_dialog.h"
#include "runtime/ui/imgui_drawer.h"

namespace fwk::music {

// `why` is written only when the result is empty. The folder's files come in the order the system
// lists them, unsorted, and links to regular files count as files.
std::vector<std::filesystem::path> FilesForPath(const std::filesystem::path& path,
                                                std::string* why) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  if (path.empty()) {
    *why = "No file or folder was given.";
    return files;
  }
  if (std::filesystem::is_regular_file(path, error)) {
    files.push_back(path);
    return files;
  }
  if (!std::filesystem::is_directory(path, error)) {
    *why = "There is no file or folder at that path.";
    return files;
  }
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    // An error code of its own, so an entry whose type cannot be read is skipped instead of ending
    // the walk.
    std::error_code type_error;
    if (it->is_regular_file(type_error)) files.push_back(it->path());
  }
  // A walk that broke off halfway gives no files at all, so a partial list is not taken for the
  // whole folder.
  if (error) {
    *why = "The folder cannot be read: " + error.message();
    files.clear();
  } else if (files.empty()) {
    *why = "The folder holds no files.";
  }
  return files;
}

// The first answer wins and later ones are dropped: if End comes just after Play, the chosen files
// stand. `done` also tells a real answer from a spurious wakeup.
struct PathFieldPicker::Exchange {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  PickResult result;

  void Answer(PickResult value) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      done = true;
      result = std::move(value);
    }
    answered.notify_all();
  }
};

namespace {

// Drawn once a frame on the UI thread. Answering does not close it; it stays until Run posts its
// removal.
class PathFieldDialog final : public loom::ui::ImGuiDialog {
 public:
  PathFieldDialog(loom::ui::ImGuiDrawer* drawer,
                  std::shared_ptr<PathFieldPicker::Exchange> exchange)
      : ImGuiDialog(drawer), exchange_(std::move(exchange)) {}

 protected:
  void OnDraw(ImGuiIO& io) override {
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The width is 560 or 90% of the window, whichever is less: 360 in a window 400 wide. A height
    // of 0 fits the content.
    ImGui::SetNextWindowSize(ImVec2(std::min(560.0f, io.DisplaySize.x * 0.9f), 0.0f),
                             ImGuiCond_Always);
    bool open = true;
    if (ImGui::Begin(kPickerTitle, &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoResize)) {
      ImGui::TextUnformatted("A music file, or a folder whose files are played:");
      // Only on the first frame; asking for the focus at each one would keep pulling it back to
      // the field.
      if (!focused_) {
        ImGui::SetKeyboardFocusHere();
        focused_ = true;
      }
      ImGui::SetNextItemWidth(-1.0f);
      const bool entered = ImGui::InputText("##path", path_.data(), path_.size(),
                                            ImGuiInputTextFlags_EnterReturnsTrue);
      if (!why_.empty()) ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.45f, 1.0f), "%s", why_.c_str());
      // Button stands first because || would skip it, and so not draw it, in a frame where Enter
      // was pressed.
      const bool play = ImGui::Button("Play") || entered;
      ImGui::SameLine();
      if (ImGui::Button("Cancel")) open = false;
      if (play) {
        std::vector<std::filesystem::path> files =
            FilesForPath(std::filesystem::path(path_.data()), &why_);
        // With no files the dialog stays open, and the next frame shows the reason from why_.
        if (!files.empty()) exchange_->Answer(std::move(files));
      }
    }
    ImGui::End();
    if (!open) exchange_->Answer(std::nullopt);
  }

 private:
  std::shared_ptr<PathFieldPicker::Exchange> exchange_;
  std::array<char, 4096> path_{};
  std::string why_;
  bool focused_ = false;
};

}  // namespace

PathFieldPicker::PathFieldPicker(Post post, std::function<loom::ui::ImGuiDrawer*()> drawer)
    : post_(std::move(post)), drawer_(std::move(drawer)) {}

PathFieldPicker::~PathFieldPicker() { End(); }

// Blocks its caller until an answer comes, so it must not run on the UI thread, which has to draw
// the dialog meanwhile.
PickResult PathFieldPicker::Run() {
  auto exchange = std::make_shared<Exchange>();
  // A shared slot for the dialog, so that the work that makes it and the work that destroys it,
  // posted separately, reach the same one.
  auto dialog = std::make_shared<std::unique_ptr<PathFieldDialog>>();
  if (!post_ || !drawer_) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    current_ = exchange;
  }
  const bool posted = post_([this, exchange, dialog] {
    loom::ui::ImGuiDrawer* drawer = drawer_();
    if (drawer == nullptr) {
      LOOM_LOG_WARN("core", "FWK: Visualiser music picker has no window to show its path field in");
      exchange->Answer(std::nullopt);
      return;
    }
    *dialog = std::make_unique<PathFieldDialog>(drawer, exchange);
  });
  // No dialog will come to answer, so the wait below would not end without this.
  if (!posted) exchange->Answer(std::nullopt);
  PickResult result;
  {
    std::unique_lock lock(exchange->mutex);
    exchange->answered.wait(lock, [&] { return exchange->done; });
    result = std::move(exchange->result);
  }
  {
    std::lock_guard lock(mutex_);
    current_.reset();
  }
  // The dialog goes where it was made, after the frame that answered.
  post_([dialog] { dialog->reset(); });
  return result;
}

// Takes mutex_ and then the exchange's mutex; Run never holds both, so the two cannot deadlock.
// With no Run waiting it does nothing.
void PathFieldPicker::End() {
  std::lock_guard lock(mutex_);
  if (current_) current_->Answer(std::nullopt);
}

MusicPicker::MusicPicker(PathFieldPicker::Post post, std::function<loom::ui::ImGuiDrawer*()> drawer,
                         std::string program)
    : system_(std::move(program)), field_(std::move(post), std::move(drawer)) {}

// Only an unavailable chooser leads to the path field; a cancel is final and does not bring up a
// second question.
PickResult MusicPicker::Pick() {
  SystemPick pick = system_.Run();
  switch (pick.kind) {
    case SystemPick::Kind::kChosen:
      return std::move(pick.files);
    case SystemPick::Kind::kCancelled:
      return std::nullopt;
    case SystemPick::Kind::kUnavailable:
      break;
  }
  return field_.Run();
}

// Both are told, since this does not track which of the two is open.
void MusicPicker::End() {
  system_.End();
  field_.End();
}

}  // namespace fwk::music
