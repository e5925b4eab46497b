-- The kind of game: one player, the looping one-player game, or two players.
local menu = -1

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    menu = AddMenu({ { "IDS_PLAY", UIEnums.GameEnum3.SOLO },
                     { "IDS_PLAY", UIEnums.GameEnum3.SOLO_LOOP },
                     { "IDS_PLAY", UIEnums.GameEnum3.DUEL } }, 160, 200)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" then
      GameGlobals.sessionType = Buttons.GetSelection(menu)
      Screen.SetNextScreen("Main\\ChooseSong.lua")
    end
  end,
}, "Main\\MainMenu.lua")
