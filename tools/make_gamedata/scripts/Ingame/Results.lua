-- The song's results: A or B goes back to the main menu.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    AddText("IDS_PLAY", 160, 200)
    GameGlobals.lastResult = Game.GetLastResult().result
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" then
      Game.ReturnToFrontEnd()
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
}, "Main\\MainMenu.lua")
