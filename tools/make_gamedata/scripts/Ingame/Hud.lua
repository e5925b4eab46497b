-- The song's HUD: START pauses; the game's results message, or its message for a failed song,
-- goes on to the results.
local meter = -1

DefineScreen(0.1, 0.1, {
  Init = function()
    Screen.SetTimers(0.1, 0.1)
    Screen.SetPopupTimers(0.1, 0.1)
    meter = AddText("IDS_PLAY", 40, 40)
  end,
  Update = function(dt)
    local state = Game.GetPlayerMeterState(0)
    Buttons.SetVisible(meter, not state.meter_frozen)
    GameGlobals.chartEvent = Game.GetChartEventFlag()
    GameGlobals.songValue = Game.GetCurrentSongValue()
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_START" then
      Screen.ShowPopup("Popups\\Pause.lua")
    elseif message == "RESULTS" or message == "SONG_FAILED" then
      Screen.SetNextScreen("Ingame\\Results.lua")
    end
  end,
})
