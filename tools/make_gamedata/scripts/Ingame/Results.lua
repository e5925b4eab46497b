-- The song's results: the game has computed them when this screen is reached. They go into the
-- player's record, the session's achievements are awarded and the song's loop plays on behind
-- the screen, while the song's statistics go up to the leaderboards one step a frame. A or B goes
-- back to the main menu once the upload is done; pressed before, it is kept until then.
local uploaded = false
local leaving = false

local function Leave()
  Game.ReturnToFrontEnd()
  Screen.SetNextScreen("Main\\MainMenu.lua")
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    AddText("IDS_PLAY", 160, 200)
    GameGlobals.lastResult = Game.GetLastResult().result
    Game.SaveResults()
    UIGlobals.save_due = true
    GameGlobals.newBest = Game.IsNewBestScore()
    Game.CompleteSession()
    uploaded = false
    leaving = false
  end,
  Update = function(dt)
    if uploaded then return end
    uploaded = Leaderboard.UploadStep()
    if uploaded and leaving then Leave() end
  end,
  Message = function(message, pad, data)
    if (message == "BUTTON_NEXT" or message == "BUTTON_BACK") and not leaving then
      leaving = true
      if uploaded then Leave() end
    end
  end,
})
