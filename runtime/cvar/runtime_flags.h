// runtime/cvar/runtime_flags.h: the runtime's own flags: the data roots, logging, the window and
// the presentation settings the port and the framework read and set by name.
//
// They are registered in Registry::Default() when it is first used, so they exist before any
// command line is read. The accessors read them through the registry (its lock serialises them
// with every set); a value that does not parse gives the flag's default.
#pragma once

#include <cstdint>
#include <string>

namespace loom::cvar {

class Registry;

// Registers the runtime's flags in `registry`. Their storage is the process's, so this is for
// Registry::Default() alone.
void RegisterRuntimeFlags(Registry& registry);

namespace flags {
std::string GameDataRoot();
std::string UserDataRoot();
std::string UpdateDataRoot();
std::string CacheRoot();
std::string MetadataRoot();
std::string LogFile();
std::string LogLevel();
bool LogVerbose();
bool Fullscreen();
bool Vsync();
bool ShowFps();
// The window's size as the display flags ask for it: window_width and window_height, each 0 (or
// a text that is no size) following the video mode's; 1280x720 when neither gives one.
uint32_t WindowWidth();
uint32_t WindowHeight();
// The aspect the presented picture is cropped to (x : y); 0 in either for the whole picture.
uint32_t PresentCropAspectX();
uint32_t PresentCropAspectY();
uint32_t LoomcrtHeapSizeMb();
// The headless checks: 0 for none.
uint32_t ExitAfterFrames();
// The headless front-end walk file; empty for none.
std::string UiWalk();
// The headless checks' clock: presented frames to a second of game time (see
// kernel::UseFixedFrameStep); 0 for the wall clock.
uint32_t FixedFrameRate();
// Whether the interface's texts are left out of every frame (the font's glyph quads are not
// drawn; icons in a text still are).
bool UiHideText();
// The video mode a check has the console report to the game, as WIDTHxHEIGHT; empty for none.
std::string CheckVideoMode();
// Whether only the frames a check reads are drawn (the others are stepped, not drawn).
bool CheckDrawReadFrames();
uint32_t GpuDumpFrame();
std::string GpuDumpPath();
// auto, english, german, french, spanish or italian.
std::string Language();
}  // namespace flags

}  // namespace loom::cvar
