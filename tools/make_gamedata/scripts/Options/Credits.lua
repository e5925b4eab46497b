-- The credits: the tagged credits file rolling up a dark panel in the middle of the screen; hold
-- Y to speed it up, X to stop it. B goes back to the options hub.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.PICTURE, x = 100, y = 40, width = 440, height = 420,
      colour = "16 20 40 220",
    })
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.CREDITS, x = 320, y = 60, width = 400, height = 24,
      justify = UIEnums.Justify.JUSTIFY_CENTRE, font = 0, colour = "255 255 255 255",
      m_height = 22, h_height = 32,
      m_style = { render_state = { blend_mode = 0 } },
      h_style = { render_state = { blend_mode = 0 } },
    })
  end,
}, "Options\\Main.lua")
