// runtime/kernel/xam_system.h: the console's system services around a title's session that have
// nothing to do on the desktop but whose calls the title makes: the online layer's start-up,
// the screen saver, the signed-in users, their rich-presence contexts and properties, and the
// system music player's hand-over of the background music. Each keeps what it was told, so the
// host (and tests) can see what the title asked for.
//
// Users: the desktop has one player account, so user 0 is signed in to the local online service
// (state 2) with every privilege and one fixed XUID; users 1 to 3 are signed out. User 0's name
// is "User" until the host installs the name it goes by (the port's player-one name).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace loom::kernel {

// The online layer's start-up: nothing to start here; 0 (success).
int32_t XOnlineStartup();

// Whether the console's inactivity screen saver may come on. The desktop has no screen saver of
// the console's own; the last wish is kept.
void XEnableScreenSaver(bool enable);
bool IsScreenSaverEnabled();

inline constexpr uint32_t kUserCount = 4;
inline constexpr uint32_t kSignInStateNone = 0;
inline constexpr uint32_t kSignInStateLocal = 1;
inline constexpr uint32_t kSignInStateOnline = 2;
inline constexpr uint64_t kLocalUserXuid = 0x0009000006F1A001ull;
inline constexpr uint32_t kUserNameSize = 16;  // bytes of a gamer name, with the terminator
inline constexpr uint32_t kNoSuchUser = 1317;

// 0 none, 1 signed in locally, 2 signed in online; 0 for a user index above 3.
uint32_t XUserGetSigninState(uint32_t userIndex);
// 0 and the XUID of a signed-in user; kNoSuchUser (and 0 written) otherwise.
uint32_t XUserGetXUID(uint32_t userIndex, uint64_t* xuid);
// The user's name, cut to `size` - 1 bytes and terminated; an empty name for a user who is not
// signed in (kNoSuchUser). 0x80070057 for no buffer or a size of 0.
uint32_t XUserGetName(uint32_t userIndex, char* buffer, uint32_t size);
// *result = 1 when the signed-in user holds the privilege (every one here), else 0. 0, or
// kNoSuchUser for a user who is not signed in.
uint32_t XUserCheckPrivilege(uint32_t userIndex, uint32_t privilege, uint32_t* result);
// Keeps a statistics property of a signed-in user for the session (the bytes as given, at most 8
// bytes wide). 0; 0x80070057 for a user index above 3, no value, or a size of 0 or above 8.
uint32_t XUserSetProperty(uint32_t userIndex, uint32_t propertyId, uint32_t size,
                          const void* value);
// What the title last set, or nothing.
std::optional<std::vector<uint8_t>> GetUserProperty(uint32_t userIndex, uint32_t propertyId);
// The XUID's local user index, or nothing for a user of no local slot.
std::optional<uint32_t> FindLocalUser(uint64_t xuid);
// The name user 0 goes by; an empty answer keeps "User". Installed by the host (null removes it).
using UserNameSource = std::function<std::string()>;
void SetUserNameSource(UserNameSource source);
// The signed-in user's name ("User" unless the source answers), empty for any other index.
std::string UserName(uint32_t userIndex);

// Sets a rich-presence context value of a signed-in user (user index 0..3). Kept per user and
// context; 0 (success), or 0x80070057 (invalid argument) for a user index above 3.
uint32_t XUserSetContext(uint32_t userIndex, uint32_t contextId, uint32_t value);
// What the title last set, or nothing.
std::optional<uint32_t> GetUserContext(uint32_t userIndex, uint32_t contextId);
// Forgets every context and property (a new title, or a test).
void ResetUserContexts();

// The system music player hands the background music to the title, which receives the music in
// blocks of 256 interleaved stereo frames of floats through `callback`; `enable` 0 takes it
// back. The callback is kept for whoever delivers music; 0 (success).
inline constexpr uint32_t kBackgroundMusicBlockFrames = 256;
using BackgroundMusicCallback = void (*)(const float* samples);
uint32_t XMPOverrideBackgroundMusic(BackgroundMusicCallback callback, uint32_t context,
                                    uint32_t enable, uint32_t flags);
BackgroundMusicCallback GetBackgroundMusicCallback();

// The title hands the machine to another program; a null image is the system's own screen. The
// desktop has nothing else to start, so the title ends as when its window closes: the framework
// installs that end (null removes it). With none installed the call is logged and returns.
using TitleLaunch = std::function<void()>;
void SetTitleLaunch(TitleLaunch launch);
// 0 when the installed end was asked for; 0x80070057 (invalid argument) when none is installed.
uint32_t XLaunchNewImage(const char* image, uint32_t flags);

}  // namespace loom::kernel
