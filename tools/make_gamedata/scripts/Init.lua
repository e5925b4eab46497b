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

-- Every screen defines Init, PostInit, Update, Message and Exit; a screen script calls this
-- first with its transition times and the handlers it needs, and the rest do nothing.
function DefineScreen(inTime, outTime, handlers)
  Init = function() Screen.SetTimers(inTime, outTime) end
  PostInit = function() end
  Update = function(dt) end
  Exit = function() end
  Message = function(message, pad, data) end
  for name, handler in pairs(handlers) do
    _G[name] = handler
  end
end

DefineScreen(0, 0, {
  Message = function(message, pad, data)
    if message == "GAME_READY" then
      Screen.SwitchScreen("Main\\TitleScreen.lua")
    end
  end,
})
