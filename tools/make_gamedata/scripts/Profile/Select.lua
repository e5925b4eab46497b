-- The players' profiles: which player is active, that player's profile loaded, saved (with the
-- saving popup) or started anew (which shows the first-time help), and the console users behind
-- them. X asks for a storage device for the active player's user, Y for the sign-in panel; LB and
-- RB make user 1 a guest or clear it, RT asks for user 0's friends and LT stops that. The players'
-- users are read again when they have changed. Moving plays the menu's cycling sound and a choice
-- its sound. B goes back to the main menu.
local menu = -1
local status = -1

-- What the screen shows of the profile traffic and the users, in the GameGlobals the tests read.
local function ShowStatus()
  GameGlobals.profileStatus = {
    active = Profile.GetActivePlayer(), loading = Profile.IsLoading(),
    saving = Profile.IsSaving(), systemUI = Profile.IsSystemUIShown(),
    signedIn = { Profile.IsUserSignedIn(0), Profile.IsUserSignedIn(1) },
    online = { Profile.IsUserOnline(0), Profile.IsUserOnline(1) },
  }
  Buttons.SetVisible(status, not GameGlobals.profileStatus.loading)
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    Profile.SetNotifyByMessage(true)
    Profile.SetInputEnabled(true)
    for user = 0, 1 do
      if Profile.HasUserChanged(user) then Profile.SetUser(user) end
    end
    menu = AddMenu({ { "IDS_PLAYER_ONE", 1 }, { "IDS_PLAYER_TWO", 2 }, { "IDS_LOAD", 3 },
                     { "IDS_SAVE", 4 }, { "IDS_NEW_PROFILE", 5 } }, 160, 140)
    Buttons.SetSelection(menu, Profile.GetActivePlayer() + 1)
    status = AddText("IDS_PROFILE", 160, 80)
    ShowStatus()
  end,
  Update = function(dt)
    ShowStatus()
  end,
  Message = function(message, pad, data)
    local player = Profile.GetActivePlayer()
    if message == "BUTTON_UP" or message == "BUTTON_DOWN" then
      Game.PlayNextCycleSound()
    elseif message == "BUTTON_NEXT" then
      local choice = Buttons.GetSelection(menu)
      Game.PlayGameSound(0)
      if choice == 1 or choice == 2 then
        Profile.SetActivePlayer(choice - 1)
        Profile.SetPlayerUser(choice - 1, choice - 1)
      elseif choice == 3 then
        GameGlobals.loadStarted = Profile.Load()
      elseif choice == 4 then
        Screen.ShowPopup("Popups\\Save.lua")
      elseif choice == 5 then
        Profile.Reset(player)
        Game.ResetPlayerRecord(player)
        -- The reset forgets the record's console user, and a record without one cannot be saved.
        Profile.SetPlayerUser(player, player)
        Game.SetInitialHelpScreen(true)
        Screen.SetNextScreen("Main\\FirstTimePlay.lua")
      end
    elseif message == "PROFILE_LOADED" then
      GameGlobals.profileLoadResult = pad
    elseif message == "BUTTON_X" then
      Profile.ShowDeviceSelector(player)
    elseif message == "BUTTON_Y" then
      Profile.ShowSignin()
    elseif message == "BUTTON_LB" then
      Profile.SetUser(1, true)
    elseif message == "BUTTON_RB" then
      Profile.ClearUser(1)
    elseif message == "BUTTON_RT" then
      GameGlobals.friendsRequested = Profile.RequestFriends(0)
    elseif message == "BUTTON_LT" then
      Profile.CancelFriends()
    elseif message == "SIGNIN_CHANGED" then
      Profile.UpdateUser(0)
      Profile.UpdateUser(1)
    end
  end,
}, "Main\\MainMenu.lua")
