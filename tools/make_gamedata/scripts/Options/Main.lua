-- The options hub: the options page and the credits; B goes back to the main menu.
local menu = -1

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    menu = AddMenu({ { "IDS_OPTIONS", 1 }, { "IDS_CREDITS", 2 } }, 160, 200)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" and Buttons.GetSelection(menu) == 1 then
      Screen.SetNextScreen("Options\\Options.lua")
    elseif message == "BUTTON_NEXT" and Buttons.GetSelection(menu) == 2 then
      Screen.SetNextScreen("Options\\Credits.lua")
    end
  end,
}, "Main\\MainMenu.lua")
