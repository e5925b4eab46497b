-- The main menu; B goes back to the title.
DefineScreen(0.25, 0.25, {
  Message = function(message, pad, data)
    if message == "BUTTON_BACK" then
      Screen.SetNextScreen("Main\\TitleScreen.lua")
    end
  end,
})
