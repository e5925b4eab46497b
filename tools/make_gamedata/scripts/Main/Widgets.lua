-- Element helpers the screens share, run once by the init script.
-- A text element at (x, y) showing a string-table key.
function AddText(key, x, y)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = x, y = y, width = 400, height = 32,
    text = UIText[key] or 0, font = 0, colour = "255 255 255 255",
  })
end

-- The text style of a list menu's rows: the alternate shader tints the glyphs by its first
-- colour (a render state's colours read "alpha red green blue"; an element's `colour` reads
-- "red green blue alpha").
local function RowStyle(colour)
  return { render_state = { shader = UIEnums.Shader.Alternate, first_colour = colour } }
end

-- A list menu of { text, value } rows at (x, y). A row's text is a string-table key, or else
-- a display token (a string slot "SLT<n>", a song "SNG<n>"): the menu takes a string as a
-- token and a number as a string id, so a key is looked up here. Each row has a frame the
-- height of a row: a dark band under the row's text, so that it reads over the scene, and what
-- the pointer hits. The menu is 320 units wide unless `width` says otherwise.
local rowFrame = { texture = UIEnums.Textures.UI_WHITE, u = 0, v = 0, u_size = 1, v_size = 1 }
function AddMenu(rows, x, y, width)
  local items = {}
  for i, row in ipairs(rows) do
    items[i] = { text = UIText[row[1]] or row[1], value = row[2] }
  end
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.VERTICAL_MENU, x = x, y = y, width = width or 320, height = 200,
    items = items, row_spacing = 32, colour = "14 18 44 215", selected_colour = "40 36 96 230",
    end_size = 32, menu_end_l = rowFrame, menu_double_line = rowFrame, menu_end_r = rowFrame,
    font = {
      font = 0, height = 24, colour = "255 255 255 255",
      item_selected = RowStyle("255 255 220 120"), item_deselected = RowStyle("255 200 200 200"),
      locked_selected = RowStyle("255 160 150 120"), locked_deselected = RowStyle("255 120 120 120"),
    },
  })
end

-- Every group's songs in catalogue order (the disc's group first): each with its group's place,
-- its place in the group, the string slot holding its name and whether its first level is done.
function ListAllSongs()
  local songs = {}
  local slot = 0
  for group = 0, Game.GetGroupCount() - 1 do
    local progress, count = Game.ListGroupSongs(group, slot)
    for i = 1, count or 0 do
      songs[#songs + 1] = { name = Misc.GetStringSlot(slot + i - 1), group = group, index = i - 1,
                            slot = slot + i - 1, done = progress[i] ~= nil and progress[i][1] }
    end
    slot = slot + (count or 0)
  end
  return songs
end

-- A list menu of the songs ListAllSongs gave, at (x, y); a row's value is the song's place and
-- its text the song's title, the token of the catalogue's song at that place ("SNG<n>"). The
-- catalogue keeps its songs in id order, and each group's ids follow the groups before it.
function AddSongMenu(songs, x, y, width)
  local rows = {}
  for i, song in ipairs(songs) do
    rows[i] = { "SNG" .. (i - 1), i }
  end
  return AddMenu(rows, x, y, width)
end

-- A player's meter at (x, y): the pill, markers and fill all come from the meter picture
-- (UI_METER).
function AddMeter(player, x, y, width)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.METER_FILL, x = x, y = y, width = width or 280, height = 24,
    player = player, colour = "255 255 255 255", meter_colour = "255 230 120 255",
    texture = { tex = 13, u = 0, v = 0, u_size = 1, v_size = 1 },
    meter_a_u = 0, meter_a_v = 0, meter_a_u_size = 1, meter_a_v_size = 1,
    meter_b_u = 0, meter_b_v = 0, meter_b_u_size = 1, meter_b_v_size = 1,
    meter_c_u_clear = 0, meter_c_v_clear = 0, meter_c_u_set = 0.5, meter_c_v_set = 0,
    meter_c_u_size = 0.5, meter_c_v_size = 1,
  })
end

-- The four lanes' buttons around (x, y): Y above, X left, B right, A below, as `player`'s
-- shells label them: the D-pad's arrows (UI_PADS) while that player's labels are arrows, the face
-- buttons' letters (UI_BUTTON) while they are letters; with no labels the shells carry none and
-- neither does the HUD (nil, no element). The player's settings hold the labels in use, the
-- automatic choice included.
function AddPrompts(x, y, player)
  local settings = Game.GetPlayerSettings(player or 0)
  local mode = settings ~= nil and settings.label_mode or 2
  if mode == 0 then return nil end
  local arrows = mode == 1
  local function glyph(u, v, colour)
    return { u = u, v = v, u_size = 0.5, v_size = 0.5, colour = colour }
  end
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.SPARKLE, x = x, y = y, width = 28, height = 28,
    justify = UIEnums.Justify.MIDDLE_CENTRE, colour = "255 255 255 255", spacing = 30,
    burst_extent = 20,
    glyph_texture = arrows and UIEnums.Textures.UI_PADS or UIEnums.Textures.UI_BUTTON,
    texture = { tex = 8, u = 0, v = 0, u_size = 1, v_size = 1 },
    glyph_0 = glyph(0.5, 0.5, "240 200 40 255"),
    glyph_1 = glyph(0, 0.5, "50 110 230 255"),
    glyph_2 = glyph(0.5, 0, "220 60 50 255"),
    glyph_3 = glyph(0, 0, "60 190 70 255"),
  })
end

-- The song messages every in-game screen takes: the results message and the failed-song message
-- go on to the results (which are told which of the two it was); on a HUD (`pauses`), START opens the pause popup, and so does the news
-- that the controller of a player in the song (`pad`: player one's, and in a duel player two's)
-- is gone, so that play waits for it. The game names every port without a controller when any
-- controller comes or goes, so the others' news is no reason to stop.
local function PlaysInTheSong(pad)
  local players = GameGlobals.sessionType == UIEnums.GameEnum3.DUEL and 2 or 1
  return pad ~= nil and pad < players
end

function HandleSongMessage(message, pauses, pad)
  if pauses and (message == "BUTTON_START" or
                 (message == "PAD_REMOVED" and PlaysInTheSong(pad))) then
    Screen.ShowPopup("Popups\\Pause.lua")
  elseif message == "RESULTS" or message == "SONG_FAILED" then
    -- A failed song has no results: the results screen says it failed instead.
    GameGlobals.songFailed = message == "SONG_FAILED"
    Screen.SetNextScreen("Ingame\\Results.lua")
  end
end

-- A count-in card. The count-in sound starts with it and runs the song's count-in clock: play
-- begins when the sound has played to the count-in's end (2.46 s in), and the card gives way to
-- the HUD then: `build` adds the card's elements, `leave` goes on to the HUD. The card counts UI
-- time, which keeps pace with the count-in's clock when frames are long (a long frame counts what
-- the song's clock moved); a song that ends while it still shows goes on to its results from
-- here.
function DefineCountInCard(build, leave)
  local countIn = 2.5
  local shown = 0
  DefineScreen(0.1, 0.1, {
    Init = function()
      Screen.SetTimers(0.1, 0.1)
      shown = 0
      build()
      Game.PlayReservedSound()
    end,
    Update = function(dt)
      shown = shown + dt
      if shown >= countIn then
        shown = -1000
        leave()
      end
    end,
    Message = function(message, pad, data)
      HandleSongMessage(message, false)
    end,
  })
end

-- A spinner's text style: white glyphs tinted by the render state's `colour` ("alpha red green
-- blue").
local function SpinnerStyle(colour)
  return { colour = "255 255 255 255",
           render_state = { shader = UIEnums.Shader.Alternate, first_colour = colour } }
end

-- A spinner centred on (x, y) on a dark bar that its texts read on: its title a string id, its choices
-- { string id, value } rows, stepped with left and right while it is selected.
function AddSpinner(title, choices, x, y)
  local items = {}
  for i, choice in ipairs(choices) do
    items[i] = { text = choice[1], value = choice[2] }
  end
  local bar = { texture = UIEnums.Textures.UI_WHITE, u = 0, v = 0, u_size = 1, v_size = 1 }
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.VARIABLE_SPINNER, x = x, y = y, width = 440, height = 30,
    justify = UIEnums.Justify.JUSTIFY_CENTRE,
    items = items, end_size = 24, colour = "16 20 48 225", selected_colour = "46 40 104 235",
    menu_end_l = bar, menu_double_line = bar, menu_end_r = bar,
    text_info = { font = 0, height = 22, text = title, offset = -18 },
    title_selected = SpinnerStyle("255 255 220 120"),
    title_deselected = SpinnerStyle("255 215 215 225"),
    variable_selected = SpinnerStyle("255 255 255 255"),
    variable_deselected = SpinnerStyle("255 200 205 225"),
  })
end

-- A line of smaller text at (x, y), wrapped at `width` units (480 when left out).
function AddLine(key, x, y, width)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = x, y = y, width = width or 480, height = 20,
    text = UIText[key] or 0, font = 0, colour = "255 220 220 220",
  })
end

-- A page of the options: its heading centred at the top and a line of text under it.
function AddPage(headingKey, textKey)
  local heading = AddText(headingKey, 0, 60)
  local width = Buttons.MeasureText(UIText[headingKey] or 0, 0, 32) or 0
  Buttons.SetPosition(heading, 320 - width / 2, 60)
  if textKey ~= nil then AddLine(textKey, 80, 110) end
end

-- A dark opaque panel at (x, y), under a popup's or a results screen's lines, so that they read
-- over the fireworks.
function AddPanel(x, y, width, height)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.PICTURE, x = x, y = y, width = width, height = height,
    colour = "12 16 40 255",
    texture = { tex = UIEnums.Textures.UI_WHITE, u = 0, v = 0, u_size = 1, v_size = 1 },
  })
end

-- A text at (x, y) on a dark band just wider than it, for the screens in play, whose texts stand
-- straight over the lit scene: the band, then the text (AddText's); `centred` puts the text's
-- middle at x.
function AddBandedText(key, x, y, centred)
  local width = Buttons.MeasureText(UIText[key] or 0, 0, 32) or 0
  local left = centred and x - width / 2 or x
  local band = AddPanel(left - 8, y - 4, width + 16, 40)
  local text = AddText(key, left, y)
  return text, band
end
