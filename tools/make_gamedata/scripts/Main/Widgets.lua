-- Element helpers the screens share, run once by the init script.
-- A text element at (x, y) showing a string-table key.
function AddText(key, x, y)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = x, y = y, width = 400, height = 32,
    text = UIText[key] or 0, font = 0, colour = "255 255 255 255",
  })
end

-- A list menu of { key, value } rows at (x, y).
function AddMenu(rows, x, y)
  local items = {}
  for i, row in ipairs(rows) do
    items[i] = { text = row[1], value = row[2] }
  end
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.VERTICAL_MENU, x = x, y = y, width = 320, height = 200,
    items = items, font = { height = 24 }, row_spacing = 32,
    colour = "255 200 200 200", selected_colour = "255 255 220 120",
  })
end
