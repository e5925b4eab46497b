-- The options hub: the options page, the credits, the timing calibration, the controls, how to
-- play, and the song pack's download (the content is scanned for again when the download has
-- been asked for). Y shows the player's achievements. B goes back to the main menu.
local menu = -1
local scanning = false

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    menu = AddMenu({ { "IDS_OPTIONS", 1 }, { "IDS_CREDITS", 2 },
      { "IDS_PC_TIMING_CALIBRATION", 3 }, { "IDS_CONTROLS", 4 }, { "IDS_HOW_TO_PLAY", 5 },
      { "IDS_DOWNLOADABLE_CONTENT", 6 } }, 160, 160)
  end,
  Update = function(dt)
    if scanning then scanning = Game.PollContentScan() end
  end,
  Message = function(message, pad, data)
    local pages = { "Options\\Options.lua", "Options\\Credits.lua", "Options\\Calibration.lua",
      "Options\\Controls.lua", "Options\\HowToPlay.lua" }
    if message == "BUTTON_NEXT" then
      local choice = Buttons.GetSelection(menu)
      if pages[choice] ~= nil then
        Screen.SetNextScreen(pages[choice])
      elseif choice == 6 and not scanning then
        Game.DownloadContent()
        scanning = Game.StartContentScan()
      end
    elseif message == "BUTTON_Y" then
      Game.ShowAchievements(pad)
    elseif message == "CONTENT_SCAN_DONE" then
      scanning = false
    end
  end,
}, "Main\\MainMenu.lua")
