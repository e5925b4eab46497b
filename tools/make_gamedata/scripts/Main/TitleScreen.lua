-- The title: START or A goes on to the main menu.
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    local title = AddText("IDS_PLAY", 120, 200)
    Buttons.SetText(title, "IDS_ATTRACT_TEXT")
    Buttons.SetPosition(title, 120, 180)
    Buttons.SetSize(title, 400, 48)
    Buttons.SetColour(title, "255 255 240 200")
    Buttons.AddEffect(title, { type = 0, trigger = 3, duration = 0.5 })
    local prompt = AddText("IDS_PRESS_START", 120, 320)
    Buttons.SetVisible(prompt, Misc.IsWidescreen() or true)
    Buttons.SetActiveTextEffect(prompt, 0)
    Buttons.ResetTextEffect(prompt, 0)
    Buttons.CompleteTextEffect(prompt, 0)
    GameGlobals.promptDone = Buttons.IsTextEffectDone(prompt, 0)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" or message == "BUTTON_START" then
      GameGlobals.pad = pad
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
})
