-- The two-player song list: the same songs as the one-player list. Entering it starts a new series
-- of duels (the win tally from 0). A starts the duel at the first level for the pressing pad and
-- the other pad, with the two players' count-in card; B goes back to the game types.
local menu = -1
local songs = {}
local started = false

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    songs = ListAllSongs()
    menu = AddSongMenu(songs, 160, 160)
    AddText("IDS_TWO_PLAYERS", 160, 100)
    started = false
    Game.ResetResultCounts()
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" and #songs > 0 and not started then
      started = true
      local song = songs[Buttons.GetSelection(menu)]
      Game.StartSession({ song = song.name, session_type = UIEnums.GameEnum3.DUEL, pad = pad,
                          second_pad = pad == 0 and 1 or 0, level = 0 })
      Screen.SetNextScreen("Ingame\\GetReady_2p.lua")
    end
  end,
}, "Main\\SpChooseGameType.lua")
