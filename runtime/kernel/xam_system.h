// runtime/kernel/xam_system.h: the console's system services around a title's session that have
// nothing to do on the desktop but whose calls the title makes: the online layer's start-up,
// the screen saver, the rich-presence contexts of signed-in users and the system music player's
// hand-over of the background music. Each keeps what it was told, so the host (and tests) can
// see what the title asked for.
#pragma once

#include <cstdint>
#include <optional>

namespace loom::kernel {

// The online layer's start-up: nothing to start here; 0 (success).
int32_t XOnlineStartup();

// Whether the console's inactivity screen saver may come on. The desktop has no screen saver of
// the console's own; the last wish is kept.
void XEnableScreenSaver(bool enable);
bool IsScreenSaverEnabled();

// Sets a rich-presence context value of a signed-in user (user index 0..3). Kept per user and
// context; 0 (success), or 0x80070057 (invalid argument) for a user index above 3.
uint32_t XUserSetContext(uint32_t userIndex, uint32_t contextId, uint32_t value);
// What the title last set, or nothing.
std::optional<uint32_t> GetUserContext(uint32_t userIndex, uint32_t contextId);
// Forgets every context (a new title, or a test).
void ResetUserContexts();

// The sign-in state of user 0..3: 0 (not signed in) for every user until the online stand-in
// keeps signed-in users.
uint32_t XUserGetSigninState(uint32_t userIndex);

// The system music player hands the background music to the title, which receives the music in
// blocks of 256 interleaved stereo frames of floats through `callback`; `enable` 0 takes it
// back. The callback is kept for whoever delivers music; 0 (success).
inline constexpr uint32_t kBackgroundMusicBlockFrames = 256;
using BackgroundMusicCallback = void (*)(const float* samples);
uint32_t XMPOverrideBackgroundMusic(BackgroundMusicCallback callback, uint32_t context,
                                    uint32_t enable, uint32_t flags);
BackgroundMusicCallback GetBackgroundMusicCallback();

}  // namespace loom::kernel
