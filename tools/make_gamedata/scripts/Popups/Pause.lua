-- The pause popup over the HUD: Resume, Restart, Quit; B resumes.
local menu = -1

function PopupInit()
  menu = AddMenu({ { "IDS_PLAY", 1 }, { "IDS_RETURN_TO_ARCADE", 2 }, { "IDS_OPTIONS", 3 } },
                 200, 180)
end

function PopupUpdate(dt) end

function PopupExit() end

function PopupMessage(message, pad, data)
  if message == "BUTTON_BACK" then
    Screen.ClosePopup()
  elseif message == "BUTTON_NEXT" then
    local choice = Buttons.GetSelection(menu)
    if choice == 1 then
      Screen.ClosePopup(nil)
    elseif choice == 2 then
      Game.RestartSong()
      Screen.ClosePopup()
    elseif choice == 3 then
      Game.ReturnToFrontEnd()
      Screen.ClosePopup("Main\\MainMenu.lua")
    end
  end
end
