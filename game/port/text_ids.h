// game/port/text_ids.h: the string-table ids the port acts on, in one place.
//
// The game numbers the lines of a language file in file order and its code, its scripts and the
// port name texts by that number. The port reads, swaps, hides, adds and recognises the texts
// below; each named id holds, in every language, the line of the key given with it (the game's
// own lines below 285, the port's lines from 285 on), which the data's tests check against the
// built language files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace game::text_ids {

// The game's own lines.
inline constexpr int32_t kSelect = 1;        // the one choice of an action row
inline constexpr int32_t kQuit = 29;         // the closing row of the pause and Visualiser menus
inline constexpr int32_t kResume = 31;       // their first row
inline constexpr int32_t kRestart = 32;      // the pause menu's second row
inline constexpr int32_t kTitlePrompt = 43;  // the title's "press START" line
inline constexpr int32_t kOff = 74;
inline constexpr int32_t kButtonLabels = 88;  // the prompt-label spinner's title
inline constexpr int32_t kOn = 221;
inline constexpr int32_t kVibration = 223;    // the spinner the port's rows go below
inline constexpr int32_t kMusicPrompt = 273;  // the Visualiser's music prompt

// The port's lines (285 to 392).
inline constexpr int32_t kFirstPortText = 285;
inline constexpr int32_t kDisplayMode = 285;
inline constexpr int32_t kResolution = 286;
inline constexpr int32_t kVsync = 287;
inline constexpr int32_t kShowFps = 288;
inline constexpr int32_t kFullscreen = 289;
inline constexpr int32_t kWindowed = 290;
inline constexpr int32_t kFirstResolution = 291;  // 291 to 294: 720p to 2160p
inline constexpr int32_t kTimingOffset = 312;
inline constexpr int32_t kResetDisplay = 359;
inline constexpr int32_t kPressAnyKey = 363;
inline constexpr int32_t kRenderScale = 366;
inline constexpr int32_t kScale1x = 368;
inline constexpr int32_t kScale2x = 369;
inline constexpr int32_t kScale3x = 370;
inline constexpr int32_t kUpscaling = 371;
inline constexpr int32_t kBilinear = 372;
inline constexpr int32_t kFsr = 373;
inline constexpr int32_t kCas = 374;
inline constexpr int32_t kAntiAliasing = 375;
inline constexpr int32_t kFxaa = 376;
inline constexpr int32_t kFxaaHigh = 377;
inline constexpr int32_t kTextureFilter = 378;
inline constexpr int32_t kFilterDefault = 379;
inline constexpr int32_t kScale4x = 380;
inline constexpr int32_t kScale8x = 381;
inline constexpr int32_t kScale16x = 382;
inline constexpr int32_t kAspectRatio = 383;
inline constexpr int32_t kAspect16x9 = 384;
inline constexpr int32_t kAspect4x3 = 385;
inline constexpr int32_t kGraphics = 389;
inline constexpr int32_t kRunSetup = 390;
inline constexpr int32_t kCheckUpdates = 391;
inline constexpr int32_t kSelectMusic = 392;
inline constexpr int32_t kSettingNotSaved = 393;  // the calibration's failed-save line

// The achievements' names, each followed by the line saying what earned it, in the order the
// game awards them (achievement ids 1 to 11, then 13: the game has no achievement 12), from 112
// on: keys "IDS_ACHIEVEMENT_<id>" and "IDS_ACHIEVEMENT_<id>_INFO".
inline constexpr int32_t kFirstAchievementText = 112;
inline constexpr std::array<uint32_t, 12> kAchievementIds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};

// The id of an achievement's name (its line is the next id); -1 for an achievement the game
// does not award.
constexpr int32_t AchievementNameId(uint32_t achievement) {
  for (size_t i = 0; i < kAchievementIds.size(); ++i) {
    if (kAchievementIds[i] == achievement)
      return kFirstAchievementText + 2 * static_cast<int32_t>(i);
  }
  return -1;
}

struct NamedText {
  int32_t id;
  std::string_view key;
};

// Every id above with the key of its line.
inline constexpr NamedText kNamedTexts[] = {
    {kSelect, "IDS_SELECT"},
    {kQuit, "IDS_QUIT"},
    {kResume, "IDS_RESUME"},
    {kRestart, "IDS_RESTART"},
    {kTitlePrompt, "IDS_PRESS_START"},
    {kOff, "IDS_OFF"},
    {kButtonLabels, "IDS_BUTTON_LABELS"},
    {kOn, "IDS_ON"},
    {kVibration, "IDS_VIBRATION"},
    {kMusicPrompt, "IDS_CHOOSE_J_TRACK"},
    {kDisplayMode, "IDS_PC_DISPLAY_MODE"},
    {kResolution, "IDS_PC_RESOLUTION"},
    {kVsync, "IDS_PC_VSYNC"},
    {kShowFps, "IDS_PC_FRAME_LIMIT"},
    {kFullscreen, "IDS_PC_FULLSCREEN"},
    {kWindowed, "IDS_PC_WINDOWED"},
    {kFirstResolution, "IDS_PC_RES_720P"},
    {kFirstResolution + 1, "IDS_PC_RES_1080P"},
    {kFirstResolution + 2, "IDS_PC_RES_1440P"},
    {kFirstResolution + 3, "IDS_PC_RES_2160P"},
    {kTimingOffset, "IDS_PC_TIMING_OFFSET"},
    {kResetDisplay, "IDS_PC_RESET_DISPLAY"},
    {kPressAnyKey, "IDS_PC_PRESS_ANY_KEY"},
    {kRenderScale, "IDS_PC_RENDER_SCALE"},
    {kScale1x, "IDS_PC_SCALE_1X"},
    {kScale2x, "IDS_PC_SCALE_2X"},
    {kScale3x, "IDS_PC_SCALE_3X"},
    {kUpscaling, "IDS_PC_UPSCALING"},
    {kBilinear, "IDS_PC_BILINEAR"},
    {kFsr, "IDS_PC_FSR"},
    {kCas, "IDS_PC_CAS"},
    {kAntiAliasing, "IDS_PC_ANTI_ALIASING"},
    {kFxaa, "IDS_PC_FXAA"},
    {kFxaaHigh, "IDS_PC_FXAA_HIGH"},
    {kTextureFilter, "IDS_PC_TEXTURE_FILTER"},
    {kFilterDefault, "IDS_PC_FILTER_DEFAULT"},
    {kScale4x, "IDS_PC_SCALE_4X"},
    {kScale8x, "IDS_PC_SCALE_8X"},
    {kScale16x, "IDS_PC_SCALE_16X"},
    {kAspectRatio, "IDS_PC_ASPECT_RATIO"},
    {kAspect16x9, "IDS_PC_ASPECT_16X9"},
    {kAspect4x3, "IDS_PC_ASPECT_4X3"},
    {kGraphics, "IDS_PCGRAPH"},
    {kRunSetup, "IDS_PC_RUN_SETUP"},
    {kCheckUpdates, "IDS_PC_CHECK_UPDATES"},
    {kSelectMusic, "IDS_PC_SELECT_MUSIC"},
    {kSettingNotSaved, "IDS_PC_SETTING_NOT_SAVED"},
};

// Lines that name a controller button (inclusive ranges); without a gamepad they would point at
// nothing, so they are hidden outside the HUD.
inline constexpr std::pair<int32_t, int32_t> kControllerPrompts[] = {
    {62, 62},   {95, 100},  {103, 103}, {107, 110}, {142, 145}, {180, 180}, {183, 183}, {207, 207},
    {217, 220}, {242, 242}, {251, 251}, {256, 256}, {273, 273}, {277, 277}, {282, 282}};
// The prompts a click takes: 273 opens the music picker, the back prompts post BACK and the
// others NEXT.
inline constexpr std::pair<int32_t, int32_t> kClickablePrompts[] = {
    {95, 100}, {103, 103}, {143, 145}, {183, 183}, {207, 207}, {256, 256}, {273, 273}};
inline constexpr std::array<int32_t, 4> kBackPrompts = {98, 99, 100, 144};

template <size_t N>
constexpr bool InRanges(int32_t id, const std::pair<int32_t, int32_t> (&ranges)[N]) {
  for (const auto& [first, last] : ranges) {
    if (id >= first && id <= last) return true;
  }
  return false;
}
constexpr bool IsControllerPrompt(int32_t id) { return InRanges(id, kControllerPrompts); }
constexpr bool IsClickablePrompt(int32_t id) { return InRanges(id, kClickablePrompts); }
constexpr bool IsBackPrompt(int32_t id) {
  for (const int32_t back : kBackPrompts) {
    if (id == back) return true;
  }
  return false;
}

// Menus the port recognises by their rows' ids: the Visualiser's own two-row menu, which gets
// Select Music like the pause-style menus (kResume ... kQuit), and the two seven-row menus whose
// console-only rows (111 and 10) the port drops.
inline constexpr std::array<int32_t, 2> kVisualiserMenu = {271, 272};
inline constexpr std::array<int32_t, 7> kSettingsMenu = {8, 9, 111, 10, 91, 215, 11};
inline constexpr std::array<int32_t, 7> kConsolePauseMenu = {kResume, kRestart, 194,  111,
                                                             10,      91,       kQuit};

}  // namespace game::text_ids
