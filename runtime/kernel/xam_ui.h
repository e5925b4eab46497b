// runtime/kernel/xam_ui.h: the system screens the game can ask for. The console's dirty-disc
// screen tells the user the disc cannot be read and leaves the title; here the log names the file
// or message that failed and a box says the data cannot be read, so a damaged data folder never
// leaves a silent black window. The sign-in panel and the gamer card have no screen on the
// desktop; the achievements panel is the window's achievements overlay.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace loom::kernel {

// The process status a title ended by the dirty-disc screen exits with.
inline constexpr int kDirtyDiscExitStatus = 3;

// Shows the screen's text to the player. The runtime installs one that opens a message box (the
// window layer lies above the kernel); with none installed the log line is the whole screen.
using DirtyDiscScreen = void (*)(std::string_view text);
void SetDirtyDiscScreen(DirtyDiscScreen screen);

// Runs on the dirty-disc exit once the title is terminated, before the process ends. The runtime
// installs one that ends its stores as its other exits do (running saves waited for, the
// statistics database closed), so the exit leaves no store half open.
using DirtyDiscCleanup = std::function<void()>;
void SetDirtyDiscCleanup(DirtyDiscCleanup cleanup);

// Logs `detail` at error level, shows the screen once with the system's own text (later callers
// wait for the first), terminates the title, runs the cleanup and ends the process with
// kDirtyDiscExitStatus. Never returns.
[[noreturn]] void XShowDirtyDiscErrorUI(uint32_t userIndex, std::string_view detail);

// The system sign-in panel: there is nothing to sign in to here; logged, 0 (success).
uint32_t XShowSigninUI(uint32_t panes, uint32_t flags);
// The gamer card of a user: logged with the XUID, 0 (success).
uint32_t XShowGamerCardUI(uint32_t userIndex, uint64_t xuid);

// Opens the achievements overlay; the framework installs one (the kernel reaches no window).
using AchievementsScreen = std::function<void()>;
void SetAchievementsScreen(AchievementsScreen screen);
// The achievements panel of a user: opens the overlay, or logs that there is none; 0 (success).
uint32_t XShowAchievementsUI(uint32_t userIndex);

}  // namespace loom::kernel
