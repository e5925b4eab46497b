-- The controls: the pad's buttons and the keyboard's keys over a dark panel, the pad's line wide
-- enough to stay one line. B goes back to the hub.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.PICTURE, x = 40, y = 96, width = 560, height = 290,
      colour = "16 20 40 220",
    })
    AddPage("IDS_CONTROLS", nil)
    AddLine("IDS_CONTROLS_TEXT", 56, 110, 540)
    local keys = { "IDS_PC_KEYBOARD_CONTROLS", "IDS_PC_KEYS_MOVE", "IDS_PC_KEYS_START",
      "IDS_PC_KEYS_PAUSE", "IDS_PC_KEYS_A", "IDS_PC_KEYS_B", "IDS_PC_KEYS_MENU_ESC" }
    for i, key in ipairs(keys) do
      if UIText[key] ~= nil then AddLine(key, 100, 140 + 30 * i) end
    end
  end,
}, "Options\\Main.lua")
