-- The one-player count-in card; the looping one-player game plays under the casual HUD.
DefineCountInCard(function()
  AddText("IDS_PLAY", 200, 220)
end, function()
  if GameGlobals.sessionType == UIEnums.GameEnum3.SOLO_LOOP then
    Screen.SetNextScreen("Ingame\\Hud_Casual.lua")
  else
    Screen.SetNextScreen("Ingame\\Hud.lua")
  end
end)
