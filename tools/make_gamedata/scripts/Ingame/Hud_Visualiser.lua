-- The Visualiser's HUD: the show plays behind it; START opens its menu, B goes back to the main
-- menu.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    Screen.SetPopupTimers(0.1, 0.1)
    AddText(GameGlobals.sessionType == UIEnums.GameEnum3.VISUALISER_SHOW and
            "IDS_VISUALISER_SHOW" or "IDS_VISUALISER", 40, 40)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_START" then
      Screen.ShowPopup("Popups\\VisualiserMenu.lua")
    elseif message == "BUTTON_BACK" then
      Game.ReturnToFrontEnd()
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
})
