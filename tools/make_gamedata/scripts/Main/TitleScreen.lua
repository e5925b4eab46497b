-- The title: START or A signs the pressing pad's console user 0 in as player one and loads that
-- player's profile; the main menu follows once the load has ended, whatever it found (a profile
-- with no save keeps the defaults, a failed load keeps what the record held). A load that cannot
-- start yet (another job runs) is tried again each frame, so the menus never run on a record the
-- next save would write over the stored one. The pads are held while it loads.
local signingIn = false
local loading = false

local function StartLoad()
  if Profile.Load(0) then
    loading = true
    Profile.SetInputEnabled(false)
  end
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    signingIn = false
    loading = false
    -- The title line fades in once: its own timer holds at its end and is not restarted when
    -- the screen moves on from its transition in, and the alpha effect reads it in every phase.
    local title = Buttons.AddButton({
      type = UIEnums.ButtonTypes.TEXT, x = 120, y = 200, width = 400, height = 32,
      text = UIText.IDS_PLAY or 0, font = 0, colour = "255 255 255 255",
      timers = { { length = 0.5, mode = 2, restart = false } },
    })
    Buttons.SetText(title, UIText.IDS_ATTRACT_TEXT or 0)
    Buttons.SetPosition(title, 120, 180)
    Buttons.SetSize(title, 480, 24)
    Buttons.SetColour(title, "255 255 240 200")
    Buttons.AddEffect(title, { type = 3, trigger = 3, from = 0, to = 255, duration = 0.5 })
    local prompt = AddText("IDS_PRESS_START", 120, 320)
    Buttons.SetVisible(prompt, Misc.IsWidescreen() or true)
    Buttons.SetActiveTextEffect(prompt, 0)
    Buttons.ResetTextEffect(prompt, 0)
    Buttons.CompleteTextEffect(prompt, 0)
    GameGlobals.promptDone = Buttons.IsTextEffectDone(prompt, 0)
  end,
  Update = function(dt)
    if signingIn and not loading then StartLoad() end
  end,
  Message = function(message, pad, data)
    if (message == "BUTTON_NEXT" or message == "BUTTON_START") and not signingIn then
      GameGlobals.pad = pad
      Profile.UpdateUser(0)
      Profile.SetPlayerUser(0, 0)
      Profile.SetActivePlayer(0)
      -- A new sign-in picks its storage device again at its first save.
      UIGlobals.save_device_chosen = nil
      signingIn = true
      StartLoad()
    elseif message == "PROFILE_LOADED" and loading then
      loading = false
      GameGlobals.profileLoadResult = pad
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
})
