-- The first-time help, shown once a player's profile is new: the game's one-paragraph
-- introduction over a slow rise of sparks from the bottom edge, with the game's voice for the
-- player's kind of game and the slot sounds cycling under it (up and down pick the slot). A goes
-- on to the game types, B back to the profiles.
local slot = 0
DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    AddText("IDS_PLAY", 120, 100)
    local help = Buttons.AddButton({
      type = UIEnums.ButtonTypes.TEXT, x = 120, y = 200, width = 480, height = 24,
      text = UIText.IDS_ATTRACT_TEXT or 0, font = 0, colour = "255 255 255 255",
    })
    Buttons.AddEffect(help, { type = 3, trigger = 0, from = 0, to = 255, duration = 0.5 })
    AddText("IDS_PRESS_START", 120, 360)
    Buttons.AddButton({
      type = UIEnums.ButtonTypes.EMITTER, x = 40, y = 440, width = 560, height = 8,
      colour = "255 255 210 140", texture = { tex = 9, u = 0, v = 0, u_size = 1, v_size = 1 },
      vel_x = 0, vel_y = -60, acc_x = 0, acc_y = 10, extent_x = 12, extent_y = 12,
      start_time = 0, interval = 0.1, life = 2, life_rnd = 1, angle = 0, angle_rnd = 360,
      spin_speed = 45, spin_speed_rnd = 90, start_scale = 1, start_scale_rnd = 0.5,
      scale_speed = -0.3, scale_speed_rnd = 0.1,
    })
    Game.PlayStateSound()
    GameGlobals.initialHelp = Game.GetInitialHelpScreen()
    slot = 0
    Game.StartSlotSounds(slot)
  end,
  Exit = function()
    Game.StopSlotSounds()
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" or message == "BUTTON_START" then
      Game.SetInitialHelpScreen(false)  -- shown once
      Screen.SetNextScreen("Main\\SpChooseGameType.lua")
    elseif message == "BUTTON_UP" or message == "BUTTON_DOWN" then
      slot = (slot + (message == "BUTTON_UP" and 3 or 1)) % 4
      Game.SelectSoundSlot(slot)
    end
  end,
}, "Profile\\Select.lua")
