-- Element helpers the screens share, run once by the init script.
-- A text element at (x, y) showing a string-table key.
function AddText(key, x, y)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = x, y = y, width = 400, height = 32,
    text = UIText[key] or 0, font = 0, colour = "255 255 255 255",
  })
end

-- The text style of a list menu's rows: the alternate shader tints the glyphs by its first
-- colour ("alpha red green blue").
local function RowStyle(colour)
  return { render_state = { shader = UIEnums.Shader.Alternate, first_colour = colour } }
end

-- A list menu of { text, value } rows at (x, y). A row's text is a string-table key, or else
-- a display token (a string slot "SLT<n>", a song "SNG<n>"): the menu takes a string as a
-- token and a number as a string id, so a key is looked up here.
function AddMenu(rows, x, y)
  local items = {}
  for i, row in ipairs(rows) do
    items[i] = { text = UIText[row[1]] or row[1], value = row[2] }
  end
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.VERTICAL_MENU, x = x, y = y, width = 320, height = 200,
    items = items, row_spacing = 32, colour = "255 200 200 200",
    font = {
      font = 0, height = 24, colour = "255 255 255 255",
      item_selected = RowStyle("255 255 220 120"), item_deselected = RowStyle("255 200 200 200"),
      locked_selected = RowStyle("255 160 150 120"), locked_deselected = RowStyle("255 120 120 120"),
    },
  })
end

-- A spinner's text style: the glyphs in `colour` ("alpha red green blue"), tinted the same.
local function SpinnerStyle(colour)
  return { colour = colour, render_state = { shader = UIEnums.Shader.Alternate, first_colour = colour } }
end

-- A spinner centred on (x, y) on a dim bar: its title a string id, its choices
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
    items = items, end_size = 24, colour = "150 40 40 70", selected_colour = "200 70 70 140",
    menu_end_l = bar, menu_double_line = bar, menu_end_r = bar,
    text_info = { font = 0, height = 22, text = title, offset = -18 },
    title_selected = SpinnerStyle("255 255 220 120"),
    title_deselected = SpinnerStyle("255 200 200 200"),
    variable_selected = SpinnerStyle("255 255 255 255"),
    variable_deselected = SpinnerStyle("255 170 170 170"),
  })
end

-- A line of smaller text at (x, y), wrapped at 480 units.
function AddLine(key, x, y)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = x, y = y, width = 480, height = 20,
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
