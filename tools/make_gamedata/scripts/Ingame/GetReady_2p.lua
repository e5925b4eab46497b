-- The two players' count-in card: "Player one" on the left, "Player two" on the right,
-- each on a dark band. Play is
-- under way by the count-in's end; the card makes sure of it before the two players' HUD shows.
DefineCountInCard(function()
  AddBandedText("IDS_PLAYER_ONE", 60, 220)
  AddBandedText("IDS_PLAYER_TWO", 380, 220)
end, function()
  Game.ResumePlay()
  Screen.SetNextScreen("Ingame\\Hud_2p.lua")
end)
