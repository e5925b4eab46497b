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
-- token and a number as a string id, so a key is looked up here. Each row has a frame the
-- height of a row, drawn clear: it is what the pointer hits.
local clearFrame = { tex = 0, u = 0, v = 0, u_size = 1, v_size = 1 }
function AddMenu(rows, x, y)
  local items = {}
  for i, row in ipairs(rows) do
    items[i] = { text = UIText[row[1]] or row[1], value = row[2] }
  end
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.VERTICAL_MENU, x = x, y = y, width = 320, height = 200,
    items = items, row_spacing = 32, colour = "255 200 200 0", end_size = 32,
    menu_end_l = clearFrame, menu_double_line = clearFrame, menu_end_r = clearFrame,
    font = {
      font = 0, height = 24, colour = "255 255 255 255",
      item_selected = RowStyle("255 255 220 120"), item_deselected = RowStyle("255 200 200 200"),
      locked_selected = RowStyle("255 160 150 120"), locked_deselected = RowStyle("255 120 120 120"),
    },
  })
end
