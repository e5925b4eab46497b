-- The timing calibration: one spinner of 41 offsets from -200 to +200 ms that starts on the saved
-- offset. A confirms (reading the spinner saves what it shows) and goes back to the hub; B goes
-- back and keeps the saved offset.
local spinner = -1

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    AddPage("IDS_PC_TIMING_CALIBRATION", "IDS_PC_TIMING_INFO")
    local choices = {}
    for n = 0, 40 do
      choices[n + 1] = { UIText["IDS_PC_TIMING_VALUE_" .. n] or 0, -200 + 10 * n }
    end
    spinner = AddSpinner(312, choices, 320, 190)
    Buttons.SetSelected(spinner, true)
    AddLine("IDS_PC_TIMING_LATE", 80, 250)
    AddLine("IDS_PC_TIMING_EARLY", 80, 280)
    AddLine("IDS_PC_TIMING_NEXT_SONG", 80, 330)
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_NEXT" then
      GameGlobals.timingOffset = Buttons.GetSelection(spinner)
      Screen.SetNextScreen("Options\\Main.lua")
    end
  end,
}, "Options\\Main.lua")
