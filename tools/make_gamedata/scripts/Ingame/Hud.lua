-- The one-player game's HUD: the kind of game in the corner (on a dark band), the player's meter along the bottom
-- and the four button prompts at the right; START pauses; the game's results message, or its
-- message for a failed song, goes on to the results.
local meter = -1
local band = -1

DefineScreen(0.1, 0.1, {
  Init = function()
    Screen.SetTimers(0.1, 0.1)
    Screen.SetPopupTimers(0.1, 0.1)
    meter, band = AddBandedText("IDS_ONE_PLAYER", 40, 40)
    AddMeter(0, 40, 400)
    AddPrompts(560, 400, 0)
  end,
  Update = function(dt)
    local state = Game.GetPlayerMeterState(0)
    Buttons.SetVisible(meter, not state.meter_frozen)
    Buttons.SetVisible(band, not state.meter_frozen)
    GameGlobals.chartEvent = Game.GetChartEventFlag()
    GameGlobals.songValue = Game.GetCurrentSongValue()
  end,
  Message = function(message, pad, data)
    HandleSongMessage(message, true, pad)
  end,
})
