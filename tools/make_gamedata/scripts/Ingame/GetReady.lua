-- The count-in card: on to the HUD after a second.
local shown = 0

DefineScreen(0.1, 0.1, {
  Init = function()
    Screen.SetTimers(0.1, 0.1)
    shown = 0
    AddText("IDS_PLAY", 200, 220)
  end,
  Update = function(dt)
    shown = shown + dt
    if shown >= 1 then
      shown = -1000
      Screen.SetNextScreen("Ingame\\Hud.lua")
    end
  end,
})
