-- The options page; it lays its heading out by measuring it. Its rows: the player's prompt
-- labels and the vibration, up and down between them, 30 apart as the port's own rows below the
-- vibration row are. A keeps a label choice; B goes back to the hub and leaves the labels as they
-- were kept, and the prompts along the foot say so. X puts the settings back to their defaults.
-- Loaded as the graphics page, whose rows apply at once, it shows the back prompt alone.
local labels = -1
local vibration = -1
local settings = nil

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
    if Screen.GetCurrentScreen() == "Options\\Graphics.lua" then
      SetupNextAndBack(false, -1)
    else
      SetupNextAndBack(false, UIText.IDS_A_SAVE, UIText.IDS_B_CANCEL)
    end
    settings = Game.GetPlayerSettings(0)
    labels = AddSpinner(UIText.IDS_BUTTON_LABELS or 88, { { UIText.IDS_LABELS_NONE or 0, 0 },
      { UIText.IDS_LABELS_ARROWS or 0, 1 }, { UIText.IDS_LABELS_LETTERS or 0, 2 } }, 320, 150)
    vibration = AddSpinner(UIText.IDS_VIBRATION or 223,
      { { UIText.IDS_ON or 221, 1 }, { UIText.IDS_OFF or 74, 0 } }, 320, 180)
    if settings ~= nil then Buttons.SetSelection(labels, settings.label_mode) end
    Buttons.SetSelected(labels, true)
    Buttons.SetSelected(vibration, false)
    GameGlobals.labelsPad = Game.GetElementValue(labels)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_DOWN" or message == "BUTTON_UP" then
      local down = message == "BUTTON_DOWN"
      Buttons.SetSelected(labels, not down)
      Buttons.SetSelected(vibration, down)
    elseif message == "BUTTON_X" then
      Game.ResetPlayerSettings(0)
      settings = Game.GetPlayerSettings(0)
      Buttons.SetSelection(labels, settings.label_mode)
    end
  end,
  Exit = function()
    if settings ~= nil then
      settings.label_mode = Buttons.GetSelection(labels)
      Game.SetPlayerSettings(settings, 0)
    end
  end,
}, "Options\\Main.lua")
