-- The front end's start: shared globals, the error handler, the text styles, the screen helper
-- and the switch to the title once the game reports that it is ready.
GameGlobals = { session_active = false }

function OnScriptError(message)
  GameGlobals.lastError = message
end

function GlobalUpdate(dt)
  GameGlobals.time = (GameGlobals.time or 0) + dt
end

function InitUI(value)
  GameGlobals.initValue = value
end

-- The game calls these when a profile load or save starts and once it has ended (the screen then
-- has its PROFILE_LOADED or PROFILE_SAVED).
function OnProfileJobDone()
  GameGlobals.profileJob = nil
end

function OnProfileLoadStarted()
  GameGlobals.profileJob = "load"
end

function OnProfileSaveStarted()
  GameGlobals.profileJob = "save"
end

-- The text styles the text renderer copies once at start-up, and the button pictures of the
-- texts' "~~{A}~~" tokens: the texture number and its region (the faces of UI_BUTTON, the note
-- of UI_ICONS).
TextStyles = {
  { name = "Title", colour = "255 255 255 255", size = 32, x = 0, y = 0, scaleX = 1, scaleY = 1 },
  { name = "Item", colour = "255 230 230 230", size = 24, x = 0, y = 0, scaleX = 1, scaleY = 1 },
  { name = "{A}", colour = "255 255 255 255", size = 5, x = 0, y = 0, scaleX = 0.5, scaleY = 0.5 },
  { name = "{B}", colour = "255 255 255 255", size = 5, x = 0.5, y = 0, scaleX = 0.5, scaleY = 0.5 },
  { name = "{X}", colour = "255 255 255 255", size = 5, x = 0, y = 0.5, scaleX = 0.5, scaleY = 0.5 },
  { name = "{Y}", colour = "255 255 255 255", size = 5, x = 0.5, y = 0.5, scaleX = 0.5, scaleY = 0.5 },
  { name = "{J}", colour = "255 255 255 255", size = 14, x = 0, y = 0, scaleX = 1, scaleY = 1 },
}

-- Every screen defines Init, PostInit, Update, Message and Exit; a screen script calls this
-- first with its transition times and the handlers it needs, and the rest do nothing. B (and
-- BACK) go to `back` when it is given.
function DefineScreen(inTime, outTime, handlers, back)
  Init = function() Screen.SetTimers(inTime, outTime) end
  PostInit = function() end
  Update = function(dt) end
  Exit = function() end
  Message = function(message, pad, data) end
  for name, handler in pairs(handlers) do
    _G[name] = handler
  end
  -- The front end's screens stand on the page veil (FrontEnd.lua) over the scene, which their
  -- texts read on; the in-game screens and the popups draw straight over what is behind them.
  local init = Init
  Init = function()
    local name = Screen.GetCurrentScreen()
    if type(name) == "string" and (name:find("^Main\\") or name:find("^Options\\")
                                   or name:find("^Profile\\")) then
      SetupBackground()
    end
    init()
  end
  if back ~= nil then
    local own = Message
    Message = function(message, pad, data)
      if message == "BUTTON_BACK" then
        Screen.SetNextScreen(back)
      else
        own(message, pad, data)
      end
    end
  end
end

-- The element helpers every screen uses, and the menu screens' shared pieces.
Misc.RunScript("Main\\Widgets.lua")
Misc.RunScript("Main\\FrontEnd.lua")

DefineScreen(0, 0, {
  Message = function(message, pad, data)
    if message == "GAME_READY" then
      Screen.SwitchScreen("Main\\TitleScreen.lua")
    end
  end,
})
