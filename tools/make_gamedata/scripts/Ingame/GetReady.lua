-- The count-in card. The count-in sound starts with it and runs the song's count-in clock: play
-- begins when the sound has played to the count-in's end (2.46 s in), and the card gives way to
-- the HUD then. The card counts UI time, which runs slower than the music when frames are long:
-- a song that ends while it still shows goes on to its results from here.
local countIn = 2.5
local shown = 0

DefineScreen(0.1, 0.1, {
  Init = function()
    Screen.SetTimers(0.1, 0.1)
    shown = 0
    AddText("IDS_PLAY", 200, 220)
    Game.PlayReservedSound()
  end,
  Update = function(dt)
    shown = shown + dt
    if shown >= countIn then
      shown = -1000
      Screen.SetNextScreen("Ingame\\Hud.lua")
    end
  end,
  Message = function(message, pad, data)
    if message == "RESULTS" or message == "SONG_FAILED" then
      Screen.SetNextScreen("Ingame\\Results.lua")
    end
  end,
})
