-- The one-player count-in card, the kind of game centred on it on a dark band; the endless one-player game plays
-- under the casual HUD.
DefineCountInCard(function()
  local endless = GameGlobals.sessionType == UIEnums.GameEnum3.SOLO_LOOP
  AddBandedText(endless and "IDS_ENDLESS_PLAY" or "IDS_ONE_PLAYER", 320, 220, true)
end, function()
  if GameGlobals.sessionType == UIEnums.GameEnum3.SOLO_LOOP then
    Screen.SetNextScreen("Ingame\\Hud_Casual.lua")
  else
    Screen.SetNextScreen("Ingame\\Hud.lua")
  end
end)
