-- The options page; it lays its heading out by measuring it. Its rows are the player's settings
-- kept in the profile: the prompt labels, the sound and music volumes and the vibration, up and
-- down between them, 30 apart as the port's own rows below the vibration row are. A step of a
-- volume or the vibration takes effect at once (the next sound, and the music in play, follow
-- it); the label choice waits for A (the port keeps it). A saves the choices, which the hub then
-- writes to the profile, and goes back to the hub; B goes back with every row as it was on
-- entry, and the prompts along the foot say so. X puts the settings back to their defaults.
-- Loaded as the graphics page, whose rows apply at once, it shows the back prompt alone, and B
-- only goes back.
local rows = {}
local current = 1
local entry = nil
local graphics = false

-- A volume is shown in ten steps above silence. Through the player-settings bindings a full
-- volume reads 25.5.
local kSteps = 10
local kFullVolume = 25.5

local function StepOf(volume)
  local step = math.floor((volume or 0) * kSteps / kFullVolume + 0.5)
  return math.max(0, math.min(kSteps, step))
end

local function VolumeOf(step)
  return step * kFullVolume / kSteps
end

local function AddVolumeRow(key, y)
  local choices = {}
  for step = 0, kSteps do
    choices[step + 1] = { UIText["IDS_VOLUME_" .. step] or 0, step }
  end
  return AddSpinner(UIText[key] or 0, choices, 320, y)
end

-- The vibration is the settings' extra option: 0 (a reset's) leaves it on, 1 turns it off.
local function ShowSettings(settings)
  if settings == nil then return end
  Buttons.SetSelection(rows[1], settings.label_mode)
  Buttons.SetSelection(rows[2], StepOf(settings.sound_volume))
  Buttons.SetSelection(rows[3], StepOf(settings.music_volume))
  Buttons.SetSelection(rows[4], settings.extra_option == 1 and 0 or 1)
end

-- The volumes and the vibration the rows show, into the player's settings.
local function ApplyRows()
  local settings = Game.GetPlayerSettings(0)
  if settings == nil then return end
  settings.sound_volume = VolumeOf(Buttons.GetSelection(rows[2]))
  settings.music_volume = VolumeOf(Buttons.GetSelection(rows[3]))
  settings.extra_option = Buttons.GetSelection(rows[4]) == 0 and 1 or 0
  Game.SetPlayerSettings(settings, 0)
end

local function Focus(row)
  Buttons.SetSelected(rows[current], false)
  current = row
  Buttons.SetSelected(rows[current], true)
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    -- At the pages' heading height (as AddPage's): the graphics page's rows start at 116, right
    -- under it.
    local heading = AddText("IDS_OPTIONS", 0, 60)
    local width = Buttons.MeasureText(UIText.IDS_OPTIONS or 0, 0, 32) or 0
    Buttons.SetPosition(heading, 320 - width / 2, 60)
    GameGlobals.headingWidth = Buttons.MeasureString("Options", 0, 32)
    GameGlobals.headingHeight = Buttons.MeasureTextHeight(UIText.IDS_OPTIONS or 0, 0, 32, 400)
    Buttons.SetTextureRegion(heading, 0, { tex = 0, u = 0, v = 0, u_size = 1, v_size = 1 })
    Misc.ClearParticles()
    graphics = Screen.GetCurrentScreen() == "Options\\Graphics.lua"
    if graphics then
      SetupNextAndBack(false, -1)
    else
      SetupNextAndBack(false, UIText.IDS_A_SAVE, UIText.IDS_B_CANCEL)
    end
    entry = Game.GetPlayerSettings(0)
    rows = {
      AddSpinner(UIText.IDS_BUTTON_LABELS or 88, { { UIText.IDS_LABELS_NONE or 0, 0 },
        { UIText.IDS_LABELS_ARROWS or 0, 1 }, { UIText.IDS_LABELS_LETTERS or 0, 2 } }, 320, 120),
      AddVolumeRow("IDS_SOUND_VOLUME", 150),
      AddVolumeRow("IDS_MUSIC_VOLUME", 180),
      -- The last of the game's rows: the port's rows go under it.
      AddSpinner(UIText.IDS_VIBRATION or 223,
        { { UIText.IDS_ON or 221, 1 }, { UIText.IDS_OFF or 74, 0 } }, 320, 210),
    }
    ShowSettings(entry)
    current = 1
    for i, row in ipairs(rows) do Buttons.SetSelected(row, i == current) end
    GameGlobals.labelsPad = Game.GetElementValue(rows[1])
  end,
  Message = function(message, pad, data)
    -- A DOWN from the last row, and every press while one of the port's rows has the focus,
    -- are the port's and do not come here.
    if message == "BUTTON_DOWN" then
      Focus(math.min(current + 1, #rows))
    elseif message == "BUTTON_UP" then
      Focus(math.max(current - 1, 1))
    elseif message == "BUTTON_LEFT" or message == "BUTTON_RIGHT" then
      if current > 1 and not graphics then ApplyRows() end
    elseif message == "BUTTON_X" then
      Game.ResetPlayerSettings(0)
      ShowSettings(Game.GetPlayerSettings(0))
    elseif graphics then
      if message == "BUTTON_BACK" then Screen.SetNextScreen("Options\\Main.lua") end
    elseif message == "BUTTON_NEXT" then
      ApplyRows()
      entry = nil
      UIGlobals.save_due = true
      -- A quit before the hub's save has started writes the choices itself.
      Profile.MarkSaveDue()
      Screen.SetNextScreen("Options\\Main.lua")
    elseif message == "BUTTON_BACK" then
      if entry ~= nil then Game.SetPlayerSettings(entry, 0) end
      Screen.SetNextScreen("Options\\Main.lua")
    end
  end,
  Exit = function()
    -- The label row shows the choice the port keeps once the page is left.
    local settings = Game.GetPlayerSettings(0)
    if settings ~= nil and not graphics and entry == nil then
      settings.label_mode = Buttons.GetSelection(rows[1])
      Game.SetPlayerSettings(settings, 0)
      -- The save that is due takes the label choice too.
      Profile.MarkSaveDue()
    end
  end,
})
