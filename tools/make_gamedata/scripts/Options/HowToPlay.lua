-- How to play: the game in a few words over a dark panel. B goes back to the hub.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.PICTURE, x = 60, y = 40, width = 520, height = 320,
      colour = "16 20 40 220",
    })
    AddPage("IDS_HOW_TO_PLAY", nil)
    AddLine("IDS_HOW_TO_PLAY_TEXT", 80, 130)
  end,
}, "Options\\Main.lua")
