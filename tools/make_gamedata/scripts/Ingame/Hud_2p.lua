-- The two players' HUD: each player's meter and button prompts on their own half, player one on
-- the left; START pauses; the results message, or the failed-song message, goes on to the
-- results.
DefineScreen(0.1, 0.1, {
  Init = function()
    Screen.SetTimers(0.1, 0.1)
    Screen.SetPopupTimers(0.1, 0.1)
    AddBandedText("IDS_PLAYER_ONE", 40, 40)
    AddBandedText("IDS_PLAYER_TWO", 360, 40)
    AddMeter(0, 40, 420, 240)
    AddMeter(1, 360, 420, 240)
    AddPrompts(160, 340, 0)
    AddPrompts(480, 340, 1)
  end,
  Update = function(dt)
    GameGlobals.meters = { Game.GetPlayerMeterState(0), Game.GetPlayerMeterState(1) }
  end,
  Message = function(message, pad, data)
    HandleSongMessage(message, true, pad)
  end,
})
