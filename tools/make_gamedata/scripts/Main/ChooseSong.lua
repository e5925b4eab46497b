-- The song list: every group's songs, the disc's first, names through the string slots, which
-- the rows show. Entering it begins the statistics session for the active player; A asks for the
-- chosen song's group statistics (which the best score is compared with) and starts the session
-- at the first level once they have arrived and the session has settled, so a press made while
-- they are on their way is kept, not lost. B goes back to the game types.
local menu = -1
local songs = {}
local sessionUpdated = false
local sessionReady = false
local chosen = nil
local started = false

-- Whether the statistics session can take this song's upload, or there will be none: no session
-- (offline, or given up on) is as settled as a ready one.
local function SessionSettled()
  if not Leaderboard.HasSession() then return true end
  if not sessionUpdated then
    sessionUpdated = Leaderboard.UpdateSession()
    return false
  end
  if not sessionReady then sessionReady = Leaderboard.IsSessionReady() end
  return sessionReady
end

local function StartChosen(pad)
  Game.StartSession({ song = chosen.name, session_type = GameGlobals.sessionType or 0,
                      pad = pad, second_pad = 1, level = 0 })
  Screen.SetNextScreen("Ingame\\GetReady.lua")
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    songs = ListAllSongs()
    for _, song in ipairs(songs) do
      Game.GetSongLevelValues(song.group, song.index, 0, song.done)
      Game.GetSongValue(song.name, 0, 0)
    end
    GameGlobals.songCount = #songs
    GameGlobals.currentSongId = Game.GetCurrentSongId()
    menu = AddSongMenu(songs, 160, 160)
    sessionUpdated = false
    sessionReady = false
    chosen = nil
    started = false
    Leaderboard.BeginSession()
  end,
  Update = function(dt)
    local settled = SessionSettled()
    if chosen ~= nil and not started and settled and not Leaderboard.IsSongStatsPending() then
      started = true
      StartChosen(chosen.pad)
    end
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" and #songs > 0 and chosen == nil then
      local song = songs[Buttons.GetSelection(menu)]
      chosen = { name = song.name, pad = pad }
      Leaderboard.RequestSongStats(song.group, 0)
    end
  end,
}, "Main\\SpChooseGameType.lua")
