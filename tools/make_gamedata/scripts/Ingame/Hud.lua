-- The song's HUD: both players' meters along the bottom and the four button prompts at the
-- right; START pauses; the game's results message, or its message for a failed song, goes on to
-- the results.
local meter = -1

-- A player's meter: the pill, markers and fill all come from the meter picture (UI_METER).
local function AddMeter(player, y)
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.METER_FILL, x = 40, y = y, width = 280, height = 24,
    player = player, colour = "255 255 255 255", meter_colour = "255 230 120 255",
    texture = { tex = 13, u = 0, v = 0, u_size = 1, v_size = 1 },
    meter_a_u = 0, meter_a_v = 0, meter_a_u_size = 1, meter_a_v_size = 1,
    meter_b_u = 0, meter_b_v = 0, meter_b_u_size = 1, meter_b_v_size = 1,
    meter_c_u_clear = 0, meter_c_v_clear = 0, meter_c_u_set = 0.5, meter_c_v_set = 0,
    meter_c_u_size = 0.5, meter_c_v_size = 1,
  })
end

-- The four face buttons around a point: Y above, X left, B right, A below.
local function AddPrompts()
  local function glyph(u, v, colour)
    return { u = u, v = v, u_size = 0.5, v_size = 0.5, colour = colour }
  end
  return Buttons.AddButton({
    type = UIEnums.ButtonTypes.SPARKLE, x = 560, y = 400, width = 28, height = 28,
    justify = UIEnums.Justify.MIDDLE_CENTRE, colour = "255 255 255 255", spacing = 30,
    burst_extent = 20, glyph_texture = 5,
    texture = { tex = 8, u = 0, v = 0, u_size = 1, v_size = 1 },
    glyph_0 = glyph(0.5, 0.5, "240 200 40 255"),
    glyph_1 = glyph(0, 0.5, "50 110 230 255"),
    glyph_2 = glyph(0.5, 0, "220 60 50 255"),
    glyph_3 = glyph(0, 0, "60 190 70 255"),
  })
end

DefineScreen(0.1, 0.1, {
  Init = function()
    Screen.SetTimers(0.1, 0.1)
    Screen.SetPopupTimers(0.1, 0.1)
    meter = AddText("IDS_PLAY", 40, 40)
    AddMeter(0, 400)
    AddMeter(1, 436)
    AddPrompts()
  end,
  Update = function(dt)
    local state = Game.GetPlayerMeterState(0)
    Buttons.SetVisible(meter, not state.meter_frozen)
    GameGlobals.chartEvent = Game.GetChartEventFlag()
    GameGlobals.songValue = Game.GetCurrentSongValue()
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_START" then
      Screen.ShowPopup("Popups\\Pause.lua")
    elseif message == "RESULTS" or message == "SONG_FAILED" then
      Screen.SetNextScreen("Ingame\\Results.lua")
    end
  end,
})
