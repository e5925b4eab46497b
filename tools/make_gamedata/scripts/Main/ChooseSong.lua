-- The song list of the first group: names come back through the string slots, which the rows
-- show; A starts the
-- session at the first level, B goes back to the game types.
local menu = -1
local names = {}

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    names = {}
    local rows = {}
    if Game.GetGroupCount() > 0 then
      local progress, count = Game.ListGroupSongs(0, 0)
      for i = 1, count do
        names[i] = Misc.GetStringSlot(i - 1)
        rows[i] = { "SLT" .. (i - 1), i }
        local done = progress[i] ~= nil and progress[i][1]
        Game.GetSongLevelValues(0, i - 1, 0, done)
        Game.GetSongValue(names[i], 0, 0)
      end
    end
    GameGlobals.songCount = #names
    GameGlobals.currentSongId = Game.GetCurrentSongId()
    menu = AddMenu(rows, 160, 160)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" and #names > 0 then
      local song = names[Buttons.GetSelection(menu)]
      Game.StartSession({ song = song, session_type = GameGlobals.sessionType or 0,
                          pad = pad, second_pad = 1, level = 0 })
      Screen.SetNextScreen("Ingame\\GetReady.lua")
    end
  end,
}, "Main\\SpChooseGameType.lua")
