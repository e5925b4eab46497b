-- The main menu: Play goes on to the game types, Options to the options, Leaderboards to the
-- song boards, Profile to the players' profiles, Exit Game leaves for the system; B goes back to
-- the title. Coming back from a song's results it first saves the player's profile.
local menu = -1

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    menu = AddMenu({ { "IDS_PLAY", 1 }, { "IDS_OPTIONS", 2 }, { "IDS_LEADERBOARDS", 3 },
                     { "IDS_PROFILE", 4 }, { "IDS_RETURN_TO_ARCADE", 5 } }, 160, 200)
    Buttons.SetSelection(menu, GameGlobals.mainMenuChoice or 1)
    Buttons.SetItemFlag(menu, 2, true)
    Buttons.SetSelected(menu, true)
    ShowSavePopup()
  end,
  Update = function(dt)
    ShowSavePopup()
  end,
  Message = function(message, pad, data)
    if CheckSaveMessage(message, pad, data) then return end
    if message == "BUTTON_BACK" then
      Screen.SetNextScreen("Main\\TitleScreen.lua")
    elseif message == "BUTTON_NEXT" and Buttons.GetSelectedItemFlag(menu) then
      local choice = Buttons.GetSelection(menu)
      GameGlobals.mainMenuChoice = choice
      GameGlobals.lastScreen = Screen.GetCurrentScreen()
      if choice == 1 then
        Screen.SetNextScreen("Main\\SpChooseGameType.lua")
      elseif choice == 2 then
        Screen.SetNextScreen("Options\\Main.lua")
      elseif choice == 3 then
        Screen.SetNextScreen("Main\\LbChooseSong.lua")
      elseif choice == 4 then
        Screen.SetNextScreen("Profile\\Select.lua")
      elseif choice == 5 then
        Game.ExitToSystem()
      end
    end
  end,
})
