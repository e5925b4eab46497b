-- The kind of game: one player, the looping one-player game, two players (their own song list),
-- or the Visualiser steered by the pad or left to itself. Two players need two signed-in users,
-- player two being the second controller's: without them the game says so and stays here. Over
-- the menu, on a panel, the chosen kind's own line says what it is.
local menu = -1
local refusal = -1
local info = -1
local infoPanel = -1
local infoKind = -1
local kInfoKeys = {
  [UIEnums.GameEnum3.SOLO] = "IDS_ONE_PLAYER_INFO",
  [UIEnums.GameEnum3.SOLO_LOOP] = "IDS_ENDLESS_PLAY_INFO",
  [UIEnums.GameEnum3.DUEL] = "IDS_MULTI_PLAYER_INFO",
  [UIEnums.GameEnum3.VISUALISER] = "IDS_VISUALISER_INFO",
  [UIEnums.GameEnum3.VISUALISER_SHOW] = "IDS_VISUALISER_SHOW_INFO",
}

-- The info line's wrap width, its text size and the distance between its lines.
local kInfoWidth = 480
local kInfoSize = 20
local kInfoLineStep = 23

-- Puts the chosen kind's line on the panel when the choice has moved, the panel as tall as the
-- line's laid-out lines (up to four, the longest language's, above the menu).
local function ShowInfo()
  local kind = Buttons.GetSelection(menu)
  if kind == infoKind then return end
  infoKind = kind
  local text = UIText[kInfoKeys[kind] or ""] or 0
  Buttons.SetText(info, text)
  local lines = Buttons.MeasureTextHeight(text, 0, kInfoSize, kInfoWidth) or 1
  Buttons.SetSize(infoPanel, kInfoWidth + 16, lines * kInfoLineStep + 12)
end

-- Whether both players' users are signed in, after taking over any change of users since the
-- game last looked.
local function BothPlayersSignedIn()
  for user = 0, 1 do
    if Profile.HasUserChanged(user) then Profile.SetUser(user) end
  end
  return Profile.IsUserSignedIn(0) and Profile.IsUserSignedIn(1)
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    menu = AddMenu({ { "IDS_ONE_PLAYER", UIEnums.GameEnum3.SOLO },
                     { "IDS_ENDLESS_PLAY", UIEnums.GameEnum3.SOLO_LOOP },
                     { "IDS_TWO_PLAYERS", UIEnums.GameEnum3.DUEL },
                     { "IDS_VISUALISER", UIEnums.GameEnum3.VISUALISER },
                     { "IDS_VISUALISER_SHOW", UIEnums.GameEnum3.VISUALISER_SHOW } }, 160, 200)
    refusal = -1
    -- Sized to the chosen kind's line by ShowInfo: the Visualiser's, in French, takes four lines,
    -- which end above the menu.
    infoPanel = AddPanel(72, 92, kInfoWidth + 16, kInfoLineStep + 12)
    info = AddLine("IDS_ONE_PLAYER_INFO", 80, 98, kInfoWidth)
    infoKind = -1
    ShowInfo()
  end,
  Update = function(dt)
    ShowInfo()
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" then
      local kind = Buttons.GetSelection(menu)
      if kind == UIEnums.GameEnum3.VISUALISER or kind == UIEnums.GameEnum3.VISUALISER_SHOW then
        GameGlobals.sessionType = kind
        Game.StartSession({ session_type = kind, pad = pad })
        Screen.SetNextScreen("Ingame\\Hud_Visualiser.lua")
      elseif kind == UIEnums.GameEnum3.DUEL then
        if BothPlayersSignedIn() then
          GameGlobals.sessionType = kind
          Screen.SetNextScreen("Main\\MpChooseSong.lua")
        elseif refusal == -1 then
          refusal = AddLine("IDS_NOT_ENOUGH_USERS", 80, 380)
        end
      else
        GameGlobals.sessionType = kind
        Screen.SetNextScreen("Main\\ChooseSong.lua")
      end
    end
  end,
}, "Main\\MainMenu.lua")
