-- The options hub: one page so far; B goes back to the main menu.
local menu = -1

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    menu = AddMenu({ { "IDS_OPTIONS", 1 } }, 160, 200)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" and Buttons.GetSelection(menu) == 1 then
      Screen.SetNextScreen("Options\\Options.lua")
    end
  end,
}, "Main\\MainMenu.lua")
