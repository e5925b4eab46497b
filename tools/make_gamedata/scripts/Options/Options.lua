-- The options page; it lays its heading out by measuring it. B goes back to the hub.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    local heading = AddText("IDS_OPTIONS", 0, 80)
    local width = Buttons.MeasureText(UIText.IDS_OPTIONS or 0, 0, 32) or 0
    Buttons.SetPosition(heading, 320 - width / 2, 80)
    GameGlobals.headingWidth = Buttons.MeasureString("Options", 0, 32)
    GameGlobals.headingHeight = Buttons.MeasureTextHeight(UIText.IDS_OPTIONS or 0, 0, 32, 400)
    Buttons.SetTextureRegion(heading, 0, { tex = 0, u = 0, v = 0, u_size = 1, v_size = 1 })
    Misc.ClearParticles()
  end,
}, "Options\\Main.lua")
