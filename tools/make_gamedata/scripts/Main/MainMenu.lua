-- The main menu; B goes back to the title.
function Init()
  Screen.SetTimers(0.25, 0.25)
end

function PostInit()
end

function Update(dt)
end

function Message(message, pad, data)
  if message == "BUTTON_BACK" then
    Screen.SetNextScreen("Main\\TitleScreen.lua")
  end
end

function Exit()
end
