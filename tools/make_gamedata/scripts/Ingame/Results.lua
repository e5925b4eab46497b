-- The song's results: the game has computed them when this screen is reached. They go into the
-- player's record, the session's achievements are awarded and the song's loop plays on behind
-- the screen, while the song's statistics go up to the leaderboards one step a frame. A or B goes
-- back to the main menu once the upload is done; pressed before, it is kept until then.
--
-- The panel shows what the game kept of the song: one player's grade, score and hits, with the
-- new-best mark when the score beat the stored best; in a duel each player's score and hits and
-- who won. The meters are not shown: the game puts both back to their start when the song ends.
-- A song the player failed computed no results (its session fields still hold an earlier song's,
-- or their start values): its panel says that the song was failed and shows no number.
local uploaded = false
local leaving = false

local function Leave()
  Game.ReturnToFrontEnd()
  Screen.SetNextScreen("Main\\MainMenu.lua")
end

-- A line of the panel at (x, y): a string-table key, or a display token ("PLR0SCORE") the text
-- element expands every frame.
local function AddPanelText(text, x, y, size, colour)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = x, y = y, width = 200, height = size,
    text = UIText[text] or text, font = 0, colour = colour,
  })
end

local kLabel = "200 200 220 255"
local kValue = "255 255 255 255"
local kMark = "255 210 90 255"

-- Rows of { label key, y, the values' tokens }: the label at x, each value at its column.
local function AddRows(rows, x, columns, size)
  for _, row in ipairs(rows) do
    AddPanelText(row[1], x, row[2], size, kLabel)
    for i, value in ipairs(row[3]) do AddPanelText(value, columns[i], row[2], size, kValue) end
  end
end

local function ShowOnePlayer()
  AddRows({ { "IDS_GRADE", 170, { "PLR0GRADE" } }, { "IDS_SCORE", 205, { "PLR0SCORE" } },
            { "IDS_HITS", 240, { "PLR0PERCENT" } } }, 170, { 330 }, 24)
  if GameGlobals.newBest then AddPanelText("IDS_NEW_BEST", 170, 290, 28, kMark) end
end

local function ShowDuel()
  AddPanelText("IDS_PLAYER_ONE", 260, 170, 20, kLabel)
  AddPanelText("IDS_PLAYER_TWO", 380, 170, 20, kLabel)
  AddRows({ { "IDS_SCORE", 205, { "PLR0SCORE", "PLR1SCORE" } },
            { "IDS_HITS", 240, { "PLR0PERCENT", "PLR1PERCENT" } } }, 160, { 260, 380 }, 20)
  local winners = { [0] = "IDS_PLAYER_ONE_WINS", [1] = "IDS_PLAYER_TWO_WINS" }
  AddPanelText(winners[GameGlobals.lastResult] or "IDS_DRAW", 160, 290, 28, kMark)
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    local duel = GameGlobals.sessionType == UIEnums.GameEnum3.DUEL
    GameGlobals.lastResult = Game.GetLastResult().result
    Game.SaveResults()
    UIGlobals.save_due = true
    -- Only the one-player games keep a best score; a duel leaves the flag of an earlier song.
    GameGlobals.newBest = not duel and not GameGlobals.songFailed and Game.IsNewBestScore()
    Game.CompleteSession()
    uploaded = false
    leaving = false
    -- Centred on the screen (x 130 to 510 of 640).
    AddPanel(130, 110, 380, 230)
    AddPanelText("IDS_RESULTS", 160, 120, 32, kValue)
    if GameGlobals.songFailed then
      AddPanelText("IDS_SONG_FAILED", 170, 200, 28, kMark)
    elseif duel then
      ShowDuel()
    else
      ShowOnePlayer()
    end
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
