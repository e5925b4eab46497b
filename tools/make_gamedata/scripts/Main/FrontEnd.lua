-- The front end's shared screen pieces, run once by the init script: the globals the option
-- screens keep between screens, the effect and style bank, and the background, title, prompt,
-- menu, sound and save helpers every menu screen calls.
UIGlobals = {
  font_size = { small = 20, medium = 24, large = 32 },
  screen_store = { options_main_back = "Main\\MainMenu.lua" },
  instructions_offset = 0,
  options_pad = 0,
  menu_selections = {},
  gfx = {
    menu_end = { tex = UIEnums.Textures.UI_BORDER, u = 0, v = 0, u_size = 0.25, v_size = 1 },
    line = { tex = UIEnums.Textures.UI_BORDER, u = 0.25, v = 0, u_size = 0.5, v_size = 0.5 },
    double_line = { tex = UIEnums.Textures.UI_BORDER, u = 0.25, v = 0.5, u_size = 0.5, v_size = 0.5 },
  },
}

GUIBank = {
  fade_out_effect = {
    type = UIEnums.EffectType.ALPHA, trigger = UIEnums.EffectTrigger.OUT,
    from = 255, to = 0, duration = 0.25,
  },
  new_filled_blue = { shader = UIEnums.Shader.Alternate, first_colour = "255 150 190 255" },
}

-- A dark veil over the scene ("red green blue alpha"), which the page's texts read on.
function SetupBackground()
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.PICTURE, x = 0, y = 0, width = 640, height = 480,
    colour = "10 12 32 215",
  })
end

function SetupFlarewickLogo()
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.PICTURE, x = 48, y = 24, width = 160, height = 48,
    colour = "255 255 255 255",
    texture = { tex = UIEnums.Textures.UI_LOGO, u = 0, v = 0, u_size = 1, v_size = 1 },
  })
end

function SetDefaultScreenTimers()
  Screen.SetTimers(0.25, 0.25)
end

function SetupTitleText(text)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = 48, y = 80, width = 544, height = 32,
    text = text or 0, font = 0, colour = "255 255 255 255",
  })
end

-- The A and B prompts along the foot of the screen; a text of -1 leaves that prompt out.
function SetupNextAndBack(raised, nextText, backText)
  local y = raised and 400 or 420
  if nextText ~= -1 then
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.TEXT, x = 48, y = y, width = 260, height = 24,
      text = nextText or UIText.IDS_A_SELECT or 0, font = 0, colour = "255 255 255 255",
    })
  end
  if backText ~= -1 then
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.TEXT, x = 332, y = y, width = 260, height = 24,
      text = backText or UIText.IDS_B_BACK or 0, font = 0, colour = "255 255 255 255",
    })
  end
end

-- A titled list menu of { text = id, value = n } items, on the right of the screen when asked.
function SetupMenu(definition)
  local right = definition.justify == UIEnums.Justify.JUSTIFY_RIGHT
  local x = right and 300 or 48
  SetupTitleText(definition.title)
  local rows = {}
  for i, item in ipairs(definition.items) do
    rows[i] = { item.text or 0, item.value }
  end
  local menu = AddMenu(rows, x, 120)
  Buttons.SetSize(menu, 320, 32 * #rows + 16)
  Buttons.SetSelected(menu, true)
  return menu
end

function RestoreMenuSelection(menu)
  local stored = UIGlobals.menu_selections[Screen.GetCurrentScreen()]
  if stored ~= nil then Buttons.SetSelection(menu, stored) end
end

function StoreMenuSelection(menu)
  UIGlobals.menu_selections[Screen.GetCurrentScreen()] = Buttons.GetSelection(menu)
end

-- No online session is created by these data.
function ContinueXBLSessionCreation() end

-- A save is due once a song's results have gone into the player's record: the next menu shows
-- the saving popup (call it last in a screen's Init, or from Update: while the popup shows, new
-- elements and lookups by id go to the popup). Until it shows, the menu takes no input, so a
-- press cannot leave with the save undone; the save's own messages that reach a screen after
-- the popup has gone are taken here too.
function ShowSavePopup()
  if not UIGlobals.save_due then return end
  UIGlobals.save_due = false
  Screen.ShowPopup("Popups\\Save.lua")
end

local saveMessages = { PROFILE_SAVED = true, DEVICE_SELECTED = true, DEVICE_NOT_SELECTED = true }
function CheckSaveMessage(message, pad, data)
  return UIGlobals.save_due == true or saveMessages[message] == true
end

function PadMessageAcceptable(pad)
  return 1
end

function PlayNextSound() end
function PlayBackSound() end
