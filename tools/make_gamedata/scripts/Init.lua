-- The front end's start: shared globals, the error handler, and the switch to the title once
-- the game reports that it is ready.
GameGlobals = {}

function OnScriptError(message)
  GameGlobals.lastError = message
end

function GlobalUpdate(dt)
  GameGlobals.time = (GameGlobals.time or 0) + dt
end

function InitUI(value)
  GameGlobals.initValue = value
end

function Init()
  Screen.SetTimers(0, 0)
end

function PostInit()
end

function Update(dt)
end

function Message(message, pad, data)
  if message == "GAME_READY" then
    Screen.SwitchScreen("Main\\TitleScreen.lua")
  end
end

function Exit()
end
