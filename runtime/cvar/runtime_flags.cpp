/*
 * Declares the runtime's own flags, binds them to one storage block and reads them back as typed
 * values. RegisterRuntimeFlags gives a registry an entry for each storage member, then adjusts
 * some entries by name with ranges, allowed values or marks. The functions in flags:: do not read
 * the storage: they ask the default registry for a flag's text, parse it where a number or boolean
 * is wanted, and fall back to a fixed value when it does not parse. They therefore see these flags
 * only once the default registry has been through RegisterRuntimeFlags.
 */
#include "runtime/cvar/runtime_flags.h"

#include <string_view>
#include <utility>
#include <vector>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry.h"

namespace loom::cvar {

namespace {

// Serves both as the flag's initial value and as the fallback of LoomcrtHeapSizeMb(), so that the
// two cannot drift apart.
constexpr uint32_t kDefaultLoomcrtHeapSizeMb = 128;

// The storage of every runtime flag, one process-wide block. The registry's lock guards it: it is
// only touched by the entries' callables.
struct RuntimeFlagStorage {
  std::string game_data_root;
  std::string user_data_root;
  std::string update_data_root;
  std::string cache_root;
  std::string metadata_root;

  std::string log_file;
  std::string log_level = "info";
  bool log_verbose = false;

  bool fullscreen = false;
  bool vsync = true;
  bool show_fps = false;
  // The video mode also stands in for the window size: SizeOrVideoMode turns to these two when the
  // window's own flag is 0.
  int32_t video_mode_width = 1280;
  int32_t video_mode_height = 720;
  // Zero is the "not chosen" value here, which is why the window follows the video mode until the
  // player sets a size.
  int32_t window_width = 0;
  int32_t window_height = 0;

  int32_t resolution_scale = 1;
  double present_source_aspect = 0.0;
  int32_t present_crop_aspect_x = 0;
  int32_t present_crop_aspect_y = 0;
  std::string present_effect = "bilinear";
  std::string swap_post_effect = "none";
  // Signed because -1 is the value that leaves the game's own filtering alone; 0 is therefore free
  // to be an override of its own.
  int32_t anisotropic_override = -1;
  bool present_dither = false;
  // The two sharpness values work in opposite directions: raising this one sharpens the cas
  // picture, while raising the fsr one below softens it.
  double present_cas_additional_sharpness = 0.0;
  double present_fsr_sharpness_reduction = 0.2;
  bool vulkan_allow_present_mode_immediate = true;
  bool vulkan_allow_present_mode_fifo_relaxed = true;

  bool mnk_mode = false;

  uint32_t loomcrt_heap_size_mb = kDefaultLoomcrtHeapSizeMb;
  std::string xex_image_key;

  std::string language = "auto";

  uint32_t exit_after_frames = 0;
  std::string ui_walk;
  uint32_t fixed_frame_rate = 0;
  bool ui_hide_text = false;
  std::string check_video_mode;
  bool check_draw_read_frames = false;
  uint32_t gpu_dump_frame = 0;
  std::string gpu_dump_path;
};

// Never destroyed, like the registry that reaches it: a flag read during the process's exit
// finds it whole.
RuntimeFlagStorage& RuntimeStorage() {
  // A function-local static is built on the first call, and the language makes that happen once
  // even when threads race, so registration does not depend on the initialization order of other
  // source files.
  static RuntimeFlagStorage* const storage = new RuntimeFlagStorage;
  return *storage;
}

// Passes the member on by reference, with T deduced from it, so the member has to live as long as
// the registry can reach the entry. The default argument compiles although the parameter is also
// called lifecycle: a name before :: is looked up only among namespaces and types, so the
// parameter does not hide it.
template <typename T>
void RegisterRuntimeFlag(Registry& registry, std::string name, std::string group,
                         std::string description, T& storage,
                         Lifecycle lifecycle = lifecycle::kLive) {
  FlagEntry entry =
      StorageFlagEntry(std::move(name), std::move(group), std::move(description), storage);
  // The lifecycle has to be set before the next line, which moves the entry into the registry;
  // later changes go through ModifyFlag.
  entry.lifecycle = lifecycle;
  registry.RegisterFlag(std::move(entry));
}

// Works on an entry already in the registry, found by name, so each call follows the registration
// of its flag. The allowed values should include the member's initial value, as "bilinear" and
// "none" are in the two lists used below.
void RestrictRuntimeFlag(Registry& registry, std::string_view name,
                         std::vector<std::string> allowed) {
  // The list is captured by reference and copied into the entry, which relies on ModifyFlag
  // running the callback before it returns.
  registry.ModifyFlag(name, [&allowed](FlagEntry& entry) { entry.allowed_values = allowed; });
}

// Asks the registry anew on each call and keeps nothing, so a later change shows up at the next
// read. The price is a lookup by name each time, plus a parse in the numeric and boolean readers,
// which counts for code that reads a flag in a tight loop.
std::string ReadRuntimeText(std::string_view name) {
  return Registry::Default().GetFlagByName(name);
}

}  // namespace

// Whichever registry is passed, its entries are bound to the same process-wide storage. A new flag
// needs a member in RuntimeFlagStorage and a registration here, and a function in flags:: if typed
// reading is wanted. The name is repeated as a plain string in each place, so a misspelling still
// compiles. Names must be unique over all groups, because the configuration file's keys are
// matched to flags by bare name.
void RegisterRuntimeFlags(Registry& registry) {
  RuntimeFlagStorage& s = RuntimeStorage();

  // The group is also the table in the configuration file, here [Paths]. Loading accepts a flag in
  // any table that holds flags, and saving moves it to its own group, so a flag can change group
  // without losing its value while the old group still has other flags.
  RegisterRuntimeFlag(registry, "game_data_root", "Paths",
                      "Folder of the game's data (default.xex and its files)", s.game_data_root,
                      lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "user_data_root", "Paths",
                      "Folder for saves, content and achievements; empty uses the user folder",
                      s.user_data_root, lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "update_data_root", "Paths",
                      "Folder of title update data; empty for none", s.update_data_root,
                      lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "cache_root", "Paths",
                      "Folder for caches; empty uses \"cache\" in the user data folder",
                      s.cache_root, lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "metadata_root", "Paths",
                      "Folder of title metadata; empty for none", s.metadata_root,
                      lifecycle::kStartup);

  RegisterRuntimeFlag(registry, "log_file", "Logging",
                      "Log file; empty writes a new file per run into the logs folder", s.log_file,
                      lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "log_level", "Logging",
                      "Lowest level logged: trace, debug, info, warn, error, critical or off",
                      s.log_level);
  RegisterRuntimeFlag(registry, "log_verbose", "Logging",
                      "Log everything (level trace) while log_level is info", s.log_verbose);

  RegisterRuntimeFlag(registry, "fullscreen", "Display", "Start in full screen", s.fullscreen);
  RegisterRuntimeFlag(registry, "vsync", "Display", "Wait for vertical sync when presenting",
                      s.vsync);
  RegisterRuntimeFlag(registry, "show_fps", "Display", "Show the frame-rate overlay", s.show_fps);
  RegisterRuntimeFlag(registry, "video_mode_width", "Display",
                      "Width of the console's video mode in pixels", s.video_mode_width);
  RegisterRuntimeFlag(registry, "video_mode_height", "Display",
                      "Height of the console's video mode in pixels", s.video_mode_height);
  RegisterRuntimeFlag(registry, "window_width", "Display",
                      "Window width in pixels; 0 follows the video mode", s.window_width);
  RegisterRuntimeFlag(registry, "window_height", "Display",
                      "Window height in pixels; 0 follows the video mode", s.window_height);

  RegisterRuntimeFlag(registry, "resolution_scale", "GPU",
                      "Render at this multiple of the video mode (1 to 3)", s.resolution_scale);
  // The bounds are added by a second step because RegisterRuntimeFlag takes none. Both ends are
  // meant to be usable, so 1, the initial value, lies on the lower one.
  registry.ModifyFlag("resolution_scale", [](FlagEntry& entry) {
    entry.minimum = 1.0;
    entry.maximum = 3.0;
  });
  RegisterRuntimeFlag(registry, "present_source_aspect", "GPU",
                      "Aspect of the guest picture as presented; 0 uses the video mode's",
                      s.present_source_aspect);
  RegisterRuntimeFlag(registry, "present_crop_aspect_x", "GPU",
                      "Crop the presented picture to this aspect (x part); 0 for no crop",
                      s.present_crop_aspect_x);
  RegisterRuntimeFlag(registry, "present_crop_aspect_y", "GPU",
                      "Crop the presented picture to this aspect (y part); 0 for no crop",
                      s.present_crop_aspect_y);
  RegisterRuntimeFlag(registry, "present_effect", "GPU",
                      "Scaling of the presented picture: bilinear, fsr or cas", s.present_effect);
  RestrictRuntimeFlag(registry, "present_effect", {"bilinear", "fsr", "cas"});
  RegisterRuntimeFlag(registry, "swap_post_effect", "GPU",
                      "Anti-aliasing after the frame: none, fxaa or fxaa_extreme",
                      s.swap_post_effect);
  RestrictRuntimeFlag(registry, "swap_post_effect", {"none", "fxaa", "fxaa_extreme"});
  RegisterRuntimeFlag(registry, "anisotropic_override", "GPU",
                      "Anisotropic filtering override; -1 keeps the game's",
                      s.anisotropic_override);
  RegisterRuntimeFlag(registry, "present_dither", "GPU", "Dither the presented picture",
                      s.present_dither);
  RegisterRuntimeFlag(registry, "present_cas_additional_sharpness", "GPU",
                      "Extra sharpness of the cas scaling", s.present_cas_additional_sharpness);
  RegisterRuntimeFlag(registry, "present_fsr_sharpness_reduction", "GPU",
                      "Sharpness reduction of the fsr scaling, in stops",
                      s.present_fsr_sharpness_reduction);
  RegisterRuntimeFlag(registry, "vulkan_allow_present_mode_immediate", "GPU",
                      "Vulkan may present without waiting for vertical sync",
                      s.vulkan_allow_present_mode_immediate);
  RegisterRuntimeFlag(registry, "vulkan_allow_present_mode_fifo_relaxed", "GPU",
                      "Vulkan may present a late frame at once",
                      s.vulkan_allow_present_mode_fifo_relaxed);

  RegisterRuntimeFlag(registry, "mnk_mode", "Input",
                      "Mouse and keyboard stand in for the controller", s.mnk_mode);

  RegisterRuntimeFlag(registry, "loomcrt_heap_size_mb", "Kernel",
                      "Size of the guest C run-time heap in MiB, for titles that use it",
                      s.loomcrt_heap_size_mb, lifecycle::kStartup);
  // Unlike most paths and sizes here, the key has no function in flags::, so a reader has to ask
  // the registry for it by name.
  RegisterRuntimeFlag(registry, "xex_image_key", "Kernel",
                      "AES-128 key of an encrypted game module, 32 hex digits; empty for none",
                      s.xex_image_key, lifecycle::kStartup);
  // A key is a secret: one given on the command line or by the environment is never written
  // into the configuration file, and one the player keeps in the file stays there as written.
  registry.ModifyFlag("xex_image_key", [](FlagEntry& entry) { entry.transient = true; });

  RegisterRuntimeFlag(registry, "language", "General",
                      "Language of the console: auto (from LC_ALL, LC_MESSAGES or LANG), "
                      "english, german, french, spanish or italian",
                      s.language, lifecycle::kStartup);

  // Checks of a build without a display, for one run each: never saved to the configuration.
  RegisterRuntimeFlag(registry, "exit_after_frames", "Debug",
                      "End the title with status 0 once the game's frame loop has presented "
                      "this many frames; 0 runs on",
                      s.exit_after_frames, lifecycle::kStartup);
  // Frames are numbered from 1, which leaves 0 free to mean that nothing is written. The number
  // and gpu_dump_path belong together: one picks the frame, the other says where it goes.
  RegisterRuntimeFlag(registry, "gpu_dump_frame", "Debug",
                      "Write the frame loop's frame of this number (from 1, after the loading "
                      "frames) to gpu_dump_path as a PNG; 0 writes none",
                      s.gpu_dump_frame, lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "gpu_dump_path", "Debug",
                      "File the frame chosen by gpu_dump_frame is written to", s.gpu_dump_path,
                      lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "ui_walk", "Debug",
                      "Walk the front end from this file of steps (wait, press, hold, idle, at, "
                      "quit) through the scripted pads; empty walks nothing",
                      s.ui_walk, lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "fixed_frame_rate", "Debug",
                      "Run the game's clocks and the audio passes by presented frames, this many "
                      "frames to a second of game time (the audio the whole passes nearest a "
                      "frame's time each frame), and present without waiting for the display, so "
                      "a headless check judges the same on a slow machine as on a fast one; 0 "
                      "(for play) runs them by the wall clock",
                      s.fixed_frame_rate, lifecycle::kStartup);
  // The lower bound is 0 and not 1 because 0 is the value for play, where the clocks follow real
  // time.
  registry.ModifyFlag("fixed_frame_rate", [](FlagEntry& entry) {
    entry.minimum = 0.0;
    entry.maximum = 240.0;
  });
  RegisterRuntimeFlag(registry, "ui_hide_text", "Debug",
                      "Draw the interface without the font's glyphs, so that a frame shows what "
                      "lies behind its texts",
                      s.ui_hide_text, lifecycle::kStartup);
  // Kept as text, and its form is not checked here: CheckVideoMode() returns it unparsed, so
  // whoever uses it has to split WIDTHxHEIGHT and apply the limits.
  RegisterRuntimeFlag(registry, "check_video_mode", "Debug",
                      "For a check that reads no pixel: the video mode the console reports to the "
                      "game, as WIDTHxHEIGHT (64x64 to 1280x1024), whatever video_mode_width and "
                      "video_mode_height hold; the game sizes its targets from it and so shades "
                      "fewer pixels. Empty for the console's own 1280x720",
                      s.check_video_mode, lifecycle::kStartup);
  RegisterRuntimeFlag(registry, "check_draw_read_frames", "Debug",
                      "For a check that reads the pixels of a few frames: the console draws only "
                      "the frames a ui_walk dump or gpu_dump_frame writes (and those a dump may "
                      "come at) and steps the others without drawing them; a dump of a frame that "
                      "was not drawn fails",
                      s.check_draw_read_frames, lifecycle::kStartup);
  // Names each flag of the "Debug" group above, so a new check flag has to be added to this list
  // too. The mark does not stop a value in the configuration file from being applied:
  // LoadConfigText warns that such a line makes every start a check's run, then sets the flag all
  // the same.
  for (const char* name :
       {"exit_after_frames", "gpu_dump_frame", "gpu_dump_path", "ui_walk", "fixed_frame_rate",
        "ui_hide_text", "check_video_mode", "check_draw_read_frames"}) {
    registry.ModifyFlag(name, [](FlagEntry& entry) { entry.check_only = true; });
  }
}

namespace flags {

namespace {

// Takes the first of the two flags that parses to something other than 0, else the fallback; text
// that does not parse counts as 0. With window_width 1600 the result is 1600; with 0 and
// video_mode_width 1280 it is 1280; with both 0 it is the fallback. The result is never 0 as long
// as the fallback is not.
uint32_t SizeOrVideoMode(const char* window_flag, const char* video_flag, uint32_t fallback) {
  for (const char* name : {window_flag, video_flag}) {
    if (const uint32_t size = ParseUInt32Text(ReadRuntimeText(name)).value_or(0); size != 0) {
      return size;
    }
  }
  return fallback;
}

}  // namespace

std::string GameDataRoot() { return ReadRuntimeText("game_data_root"); }
std::string UserDataRoot() { return ReadRuntimeText("user_data_root"); }
std::string UpdateDataRoot() { return ReadRuntimeText("update_data_root"); }
std::string CacheRoot() { return ReadRuntimeText("cache_root"); }
std::string MetadataRoot() { return ReadRuntimeText("metadata_root"); }
std::string LogFile() { return ReadRuntimeText("log_file"); }
std::string LogLevel() { return ReadRuntimeText("log_level"); }
bool LogVerbose() { return ParseBoolText(ReadRuntimeText("log_verbose")).value_or(false); }
bool Fullscreen() { return ParseBoolText(ReadRuntimeText("fullscreen")).value_or(false); }
// Falls back to true, unlike the other boolean readers, to agree with the initial value of its
// storage member.
bool Vsync() { return ParseBoolText(ReadRuntimeText("vsync")).value_or(true); }
bool ShowFps() { return ParseBoolText(ReadRuntimeText("show_fps")).value_or(false); }
// Width and height are settled separately, so setting only window_width to 1600 gives a window of
// 1600 by 720 with the initial video mode, not one scaled to keep its shape.
uint32_t WindowWidth() { return SizeOrVideoMode("window_width", "video_mode_width", 1280); }
uint32_t WindowHeight() { return SizeOrVideoMode("window_height", "video_mode_height", 720); }
// The flag is stored signed but read as unsigned; text that does not parse that way becomes 0,
// which means no crop.
uint32_t PresentCropAspectX() {
  return ParseUInt32Text(ReadRuntimeText("present_crop_aspect_x")).value_or(0);
}
uint32_t PresentCropAspectY() {
  return ParseUInt32Text(ReadRuntimeText("present_crop_aspect_y")).value_or(0);
}
uint32_t ExitAfterFrames() {
  return ParseUInt32Text(ReadRuntimeText("exit_after_frames")).value_or(0);
}
uint32_t GpuDumpFrame() { return ParseUInt32Text(ReadRuntimeText("gpu_dump_frame")).value_or(0); }
std::string GpuDumpPath() { return ReadRuntimeText("gpu_dump_path"); }
std::string UiWalk() { return ReadRuntimeText("ui_walk"); }
uint32_t FixedFrameRate() {
  return ParseUInt32Text(ReadRuntimeText("fixed_frame_rate")).value_or(0);
}
bool UiHideText() { return ParseBoolText(ReadRuntimeText("ui_hide_text")).value_or(false); }
std::string CheckVideoMode() { return ReadRuntimeText("check_video_mode"); }
bool CheckDrawReadFrames() {
  return ParseBoolText(ReadRuntimeText("check_draw_read_frames")).value_or(false);
}
std::string Language() { return ReadRuntimeText("language"); }
uint32_t LoomcrtHeapSizeMb() {
  return ParseUInt32Text(ReadRuntimeText("loomcrt_heap_size_mb"))
      .value_or(kDefaultLoomcrtHeapSizeMb);
}

}  // namespace flags

}  // namespace loom::cvar
