-- The kind of game: one player, the looping one-player game, two players (their own song list),
-- or the Visualiser steered by the pad or left to itself.
local menu = -1

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    menu = AddMenu({ { "IDS_PLAY", UIEnums.GameEnum3.SOLO },
                     { "IDS_PLAY", UIEnums.GameEnum3.SOLO_LOOP },
                     { "IDS_TWO_PLAYERS", UIEnums.GameEnum3.DUEL },
                     { "IDS_VISUALISER", UIEnums.GameEnum3.VISUALISER },
                     { "IDS_VISUALISER", UIEnums.GameEnum3.VISUALISER_SHOW } }, 160, 200)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" then
      local kind = Buttons.GetSelection(menu)
      if kind == UIEnums.GameEnum3.VISUALISER or kind == UIEnums.GameEnum3.VISUALISER_SHOW then
        Game.StartSession({ session_type = kind, pad = pad })
        Screen.SetNextScreen("Ingame\\Hud_Visualiser.lua")
      elseif kind == UIEnums.GameEnum3.DUEL then
        GameGlobals.sessionType = kind
        Screen.SetNextScreen("Main\\MpChooseSong.lua")
      else
        GameGlobals.sessionType = kind
        Screen.SetNextScreen("Main\\ChooseSong.lua")
      end
    end
  end,
}, "Main\\MainMenu.lua")
