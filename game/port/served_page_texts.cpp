// The pages the port serves as Lua source. They are built from the game's own script interface
// (the Screen, Buttons and Game libraries, UIText, UIEnums, UIGlobals, GUIBank and the shared
// screen functions the module's scripts define), so they look and behave like the screens
// around them.
#include <string>
#include <string_view>

#include "game/port/served_pages.h"

namespace game {
namespace {

// What every page starts with: the finished flag that makes Message ignore input once the page
// is leaving, and the screen functions the pages leave empty.
constexpr std::string_view kPageBase = R"lua(
GUI = { finished = false }

function PostInit()
end

function Exit()
end
)lua";

// The help-and-options hub, with the port's keyboard, calibration and graphics pages beside the
// game's own entries.
constexpr std::string_view kHelpAndOptionsPage = R"lua(
function Init()
  SetupBackground()
  GUI.logo = SetupFlarewickLogo()
  SetDefaultScreenTimers()
  SetupNextAndBack(true)
  GUI.menu = SetupMenu({
    title = UIText.IDS_HELP_N_OPTIONS,
    justify = UIEnums.Justify.JUSTIFY_RIGHT,
    items = {
      { text = UIText.IDS_HOW_TO_PLAY, value = 1 },
      { text = UIText.IDS_CONTROLS, value = 2 },
      { text = UIText.IDS_PC_KEYBOARD_CONTROLS, value = 5 },
      { text = UIText.IDS_PC_TIMING_CALIBRATION, value = 6 },
      { text = UIText.IDS_OPTIONS, value = 3 },
      { text = UIText.IDS_PCGRAPH, value = 7 },
      { text = UIText.IDS_CREDITS, value = 4 },
    },
  })
  RestoreMenuSelection(GUI.menu)
end

function Update(dt)
  ContinueXBLSessionCreation()
  ShowSavePopup()
end

local destinations = {
  [1] = "Options\\HowToPlay.lua",
  [2] = "Options\\Controls.lua",
  [5] = "Options\\Keyboard.lua",
  [6] = "Options\\Calibration.lua",
  [3] = "Options\\Options.lua",
  [7] = "Options\\Graphics.lua",
  [4] = "Options\\Credits.lua",
}

function Message(message, pad, data)
  if CheckSaveMessage(message, pad, data) then return end
  if GUI.finished or PadMessageAcceptable(pad) == 0 then return end
  if message == "BUTTON_NEXT" then
    local value = Buttons.GetSelection(GUI.menu)
    local destination = destinations[value]
    if destination == nil then return end
    if value == 1 then UIGlobals.instructions_offset = 0 end
    if value == 3 or value == 7 then UIGlobals.options_pad = pad end
    GUI.finished = true
    PlayNextSound()
    Buttons.AddEffect(GUI.logo, GUIBank.fade_out_effect)
    StoreMenuSelection(GUI.menu)
    Screen.SetNextScreen(destination)
  elseif message == "BUTTON_BACK" then
    PlayBackSound()
    GUI.finished = true
    Screen.SetNextScreen(UIGlobals.screen_store.options_main_back)
  end
end

)lua";

// What the keyboard and calibration pages share: their left-justified lines, the input they
// ignore, the way back to the hub and their Update.
constexpr std::string_view kTextPageCommon = R"lua(
local function AddLine(key, y)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = 48, y = y, width = 544,
    height = UIGlobals.font_size.small, justify = UIEnums.Justify.JUSTIFY_LEFT,
    text = UIText[key] or 0, font = 0, colour = "255 255 255 255",
    render_state = GUIBank.new_filled_blue, effect_mode = "ScaleUp",
    effects = { GUIBank.fade_out_effect },
  })
end

local function Ignored(pad)
  return GUI.finished or PadMessageAcceptable(pad) == 0
end

-- Both pages leave for the hub, with the sound of the button that left.
local function LeaveForHub(sound)
  GUI.finished = true
  sound()
  Screen.SetNextScreen("Options\\Main.lua")
end

function Update(dt)
  ContinueXBLSessionCreation()
end
)lua";

constexpr std::string_view kKeyboardPageRest = R"lua(
local lines = {
  "IDS_PC_KEYS_MOVE", "IDS_PC_KEYS_START", "IDS_PC_KEYS_BONUS", "IDS_PC_KEYS_PAUSE",
  "IDS_PC_KEYS_A", "IDS_PC_KEYS_B", "IDS_PC_KEYS_X", "IDS_PC_KEYS_Y",
  "IDS_PC_KEYS_MENU_ESC", "IDS_PC_KEYS_PLAYER",
}

function Init()
  SetupBackground()
  SetDefaultScreenTimers()
  SetupNextAndBack(false, -1)
  SetupTitleText(UIText.IDS_PC_KEYBOARD_CONTROLS)
  for i, key in ipairs(lines) do
    AddLine(key, 130 + 28 * (i - 1))
  end
end

function Message(message, pad, data)
  if Ignored(pad) then return end
  if message == "BUTTON_BACK" then LeaveForHub(PlayBackSound) end
end
)lua";

// The hit-timing calibration: a spinner of offsets from -200 to +200 ms in steps of 10. Saving
// happens when the spinner's selection is read on A; the steps and X are the port's hooks' work.
// A save that fails puts one line under the page's lines, and the page stays until the next A.
constexpr std::string_view kCalibrationPageRest = R"lua(
local lines = {
  "IDS_PC_TIMING_INFO", "IDS_PC_TIMING_LATE", "IDS_PC_TIMING_EARLY", "IDS_PC_TIMING_KEYS",
  "IDS_PC_TIMING_NEXT_SONG",
}

-- The spinner's texts tint the font's glyphs with an "alpha red green blue" colour, as the
-- menus' rows do, over opaque white corners: a style without corner colours keeps only its
-- first corner's, and its text fades out across the glyphs.
local function Style(colour)
  return { colour = "255 255 255 255",
           render_state = { shader = UIEnums.Shader.Alternate, first_colour = colour } }
end

function Init()
  SetupBackground()
  SetDefaultScreenTimers()
  SetupTitleText(UIText.IDS_PC_TIMING_CALIBRATION)
  SetupNextAndBack(false, UIText.IDS_A_SAVE, UIText.IDS_B_CANCEL)
  for i, key in ipairs(lines) do
    AddLine(key, 124 + 28 * (i - 1))
  end
  local items = {}
  for i = 0, 40 do
    items[i + 1] = { text = UIText["IDS_PC_TIMING_VALUE_" .. i] or 0, value = 10 * i - 200 }
  end
  -- The bar adds a little blue to the page's dark veil, so that both texts read on it.
  local orange, blue = "255 255 176 56", "255 130 170 255"
  GUI.spinner = Buttons.AddButton({
    type = UIEnums.ButtonTypes.VARIABLE_SPINNER, x = 320, y = 304, width = 480, height = 32,
    justify = UIEnums.Justify.JUSTIFY_CENTRE, player = -1, colour = "10 16 40 140",
    text_info = { font = 0, offset = 0, height = 24, text = UIText.IDS_PC_TIMING_OFFSET or 0 },
    items = items,
    render_state = { blend_mode = UIEnums.BlendMode.Additive, shader = UIEnums.Shader.MultiTexture },
    title_selected = Style(orange), variable_selected = Style(orange),
    title_deselected = Style(blue), variable_deselected = Style(blue),
    end_size = 50, menu_end_l = UIGlobals.gfx.menu_end, menu_end_r = UIGlobals.gfx.menu_end,
    menu_double_line = UIGlobals.gfx.double_line, line = UIGlobals.gfx.line,
  })
  Buttons.SetSelected(GUI.spinner, true)
end

function Message(message, pad, data)
  if Ignored(pad) then return end
  if message == "BUTTON_NEXT" then
    Buttons.GetSelection(GUI.spinner)
    -- An offset the settings file could not take holds until the game ends: the page says so
    -- under its lines and stays, once; the next A leaves.
    if GUI.not_saved == nil and Game.SettingNotSaved() then
      GUI.not_saved = AddLine("IDS_PC_SETTING_NOT_SAVED", 124 + 28 * #lines)
      return
    end
    LeaveForHub(PlayNextSound)
  elseif message == "BUTTON_BACK" then
    LeaveForHub(PlayBackSound)
  end
end
)lua";

// The first-play help, once a profile is new: the game's introduction on the page's background,
// which stays until the player moves on: A (or START) to the game types, B back to the profiles.
// The game's own help screen is not shown again (it is marked as seen).
constexpr std::string_view kFirstTimePlayPage = R"lua(
function Init()
  SetupBackground()
  SetDefaultScreenTimers()
  SetupNextAndBack(true)
  if Game.SetInitialHelpScreen then Game.SetInitialHelpScreen(false) end
  GUI.help = Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = 48, y = 124, width = 544,
    height = UIGlobals.font_size.small, justify = UIEnums.Justify.JUSTIFY_LEFT,
    text = UIText.IDS_ATTRACT_TEXT or 0, font = 0, colour = "255 255 255 255",
    render_state = GUIBank.new_filled_blue,
  })
end

function Update(dt)
  ContinueXBLSessionCreation()
end

function Message(message, pad, data)
  if GUI.finished or PadMessageAcceptable(pad) == 0 then return end
  if message == "BUTTON_NEXT" or message == "BUTTON_START" then
    GUI.finished = true
    PlayNextSound()
    Screen.SetNextScreen("Main\\SpChooseGameType.lua")
  elseif message == "BUTTON_BACK" then
    GUI.finished = true
    PlayBackSound()
    Screen.SetNextScreen("Profile\\Select.lua")
  end
end

)lua";

std::string Page(std::string_view lines, std::string_view rest) {
  return std::string(kPageBase).append(lines).append(rest);
}

}  // namespace

std::string_view ServedPageText(std::string_view name) {
  static const std::string help = Page({}, kHelpAndOptionsPage);
  static const std::string keyboard = Page(kTextPageCommon, kKeyboardPageRest);
  static const std::string calibration = Page(kTextPageCommon, kCalibrationPageRest);
  static const std::string firstPlay = Page({}, kFirstTimePlayPage);
  if (name == kHelpAndOptionsScript) return help;
  if (name == kKeyboardScript) return keyboard;
  if (name == kCalibrationScript) return calibration;
  if (name == kFirstTimePlayScript) return firstPlay;
  return {};
}

}  // namespace game
