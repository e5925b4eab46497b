-- The one-player count-in card, the kind of game centred on it; the endless one-player game plays
-- under the casual HUD.
DefineCountInCard(function()
  local endless = GameGlobals.sessionType == UIEnums.GameEnum3.SOLO_LOOP
  Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = 320, y = 220, width = 400, height = 32,
    justify = UIEnums.Justify.JUSTIFY_CENTRE, font = 0, colour = "255 255 255 255",
    text = UIText[endless and "IDS_ENDLESS_PLAY" or "IDS_ONE_PLAYER"] or 0,
  })
end, function()
  if GameGlobals.sessionType == UIEnums.GameEnum3.SOLO_LOOP then
    Screen.SetNextScreen("Ingame\\Hud_Casual.lua")
  else
    Screen.SetNextScreen("Ingame\\Hud.lua")
  end
end)
