-- The title: START or A goes on to the main menu.
DefineScreen(0.25, 0.25, {
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" or message == "BUTTON_START" then
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
})
