-- The leaderboards: the songs on the left and, on the right, the board of the song chosen last
-- (the first at first), by rank, for console user 0, whom the title took as player one's. The board waits for the group's
-- song statistics the screen asks for. A shows the chosen song's board, X the gamer card of the
-- board's first entry; B leaves and resets every online request.
local menu = -1
local board = -1
local songs = {}

-- The board's columns: the rank, the player's name and the score, at their offsets from the
-- board's left. Its rows are written 16 units high, at which the widest name the game keeps (15
-- letters, all W) takes 202 units and the widest score (9,223,372,036,854,775,807) 179, so the
-- board is 458 units wide, its name column after the widest language's rank heading (62 units,
-- the headings written at the rows' size), and the song list beside it narrower than the other
-- menus.
local kBoardX = 178
local kBoardWidth = 458
local kRowHeight = 16
local kColumns = { { "IDS_RANK", 0 }, { "IDS_PLAYER", 68 }, { "IDS_SCORE", 278 } }

-- The board's card, drawn whether or not the board has rows: a dark panel under the rows, the
-- song's title over it and the columns' names (rank, player, score at the columns' offsets)
-- above the first row at (x, y).
local function AddBoardCard(song, x, y, rows, spacing)
  AddPanel(x - 8, y - 68, kBoardWidth + 12, rows * spacing + 80)
  Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = x, y = y - 62, width = kBoardWidth, height = 24,
    text = "SNG" .. (song - 1), font = 0, colour = "255 255 255 255",
  })
  for _, column in ipairs(kColumns) do
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.TEXT, x = x + column[2], y = y - 28, width = 120,
      height = kRowHeight,
      text = UIText[column[1]] or 0, font = 0, colour = "200 210 235 255",
    })
  end
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    songs = ListAllSongs()
    menu = AddSongMenu(songs, 10, 120, 154)
    AddText("IDS_LEADERBOARDS", 40, 60)
    local song = songs[GameGlobals.boardSong or 1]
    if song == nil then return end
    Buttons.SetSelection(menu, GameGlobals.boardSong or 1)
    Leaderboard.RequestSongStats(song.group, 0)
    GameGlobals.songStatsPending = Leaderboard.IsSongStatsPending()
    -- The board's height is the size of its rows' texts; its rows run num_rows x row_spacing
    -- down from y, straight under the card's column names. It is the chosen song's board, not a
    -- line of the list: its first row starts two rows below the list's top (y 120), with the
    -- card's head above it, so no row of the board stands level with the list's first song.
    AddBoardCard(GameGlobals.boardSong or 1, kBoardX, 176, 8, 28)
    board = Buttons.AddButton({
      type = UIEnums.ButtonTypes.SCORE_LIST, x = kBoardX, y = 176, width = kBoardWidth,
      height = kRowHeight,
      colour = "255 255 255 255", font = 0, num_rows = 8, row_spacing = 28,
      leaderboard_id = Game.GetSongValue(song.name, 0, 0),
      player = 0, start_rank = 0,
      list_mode = 0,
      own_style = { render_state = { shader = UIEnums.Shader.Alternate,
                                     first_colour = "255 255 220 120" } },
      -- By the column kinds' own names: SCORE is the kind that draws the row's player name,
      -- RATING the row's rating, which the board keeps as the song's score; NAME is a named
      -- statistic, which these boards do not hold.
      columns = { { type = UIEnums.ColumnType.POSITION, offset = kColumns[1][2] },
                  { type = UIEnums.ColumnType.SCORE, offset = kColumns[2][2] },
                  { type = UIEnums.ColumnType.RATING, offset = kColumns[3][2] } },
    })
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" and #songs > 0 then
      GameGlobals.boardSong = Buttons.GetSelection(menu)
      Screen.SetNextScreen("Main\\LbChooseSong.lua")
    elseif message == "BUTTON_X" and board >= 0 and Game.ShowGamerCard ~= nil then
      Game.ShowGamerCard(board, 0)
    elseif message == "BUTTON_BACK" then
      Leaderboard.ResetAll()
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
})
