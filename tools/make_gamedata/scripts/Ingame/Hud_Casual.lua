-- The endless one-player game's HUD: its name and one meter, without the prompts;
-- START pauses, and the results message or the failed-song message goes on to the results.
DefineScreen(0.1, 0.1, {
  Init = function()
    Screen.SetTimers(0.1, 0.1)
    Screen.SetPopupTimers(0.1, 0.1)
    AddBandedText("IDS_ENDLESS_PLAY", 40, 40)
    AddMeter(0, 180, 420)
  end,
  Update = function(dt)
    GameGlobals.songValue = Game.GetCurrentSongValue()
  end,
  Message = function(message, pad, data)
    HandleSongMessage(message, true, pad)
  end,
})
