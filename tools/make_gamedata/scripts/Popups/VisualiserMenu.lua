-- The Visualiser's menu over its HUD: go on watching (31) or leave for the main menu (29); B
-- goes on. While the user's music is chosen the port adds Select Music between the two. The panel
-- and its rows are centred on the screen, as the pause's are.
local menu = -1

function PopupInit()
  AddPanel(160, 170, 320, 116)
  menu = AddMenu({ { 31, 1 }, { 29, 2 } }, 160, 180)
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
      Game.ReturnToFrontEnd()
      Screen.ClosePopup("Main\\MainMenu.lua")
    end
  end
end
