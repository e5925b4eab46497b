-- The title: START or A goes on to the main menu.
function Init()
  Screen.SetTimers(0.25, 0.25)
end

function PostInit()
end

function Update(dt)
end

function Message(message, pad, data)
  if message == "BUTTON_NEXT" or message == "BUTTON_START" then
    Screen.SetNextScreen("Main\\MainMenu.lua")
  end
end

function Exit()
end
