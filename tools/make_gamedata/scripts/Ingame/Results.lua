-- The song's results: the game has computed them when this screen is reached. They go into the
-- player's record, the session's achievements are awarded and the song's loop plays on behind
-- the screen; A or B goes back to the main menu.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    AddText("IDS_PLAY", 160, 200)
    GameGlobals.lastResult = Game.GetLastResult().result
    Game.SaveResults()
    Game.CompleteSession()
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" or message == "BUTTON_BACK" then
      Game.ReturnToFrontEnd()
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
})
