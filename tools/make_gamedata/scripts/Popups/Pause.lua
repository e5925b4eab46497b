-- The pause popup over the HUD: the music and song play hold while it shows. Resume, Restart
-- (the song again from its count-in card), Quit; B resumes. The panel and its rows are centred on
-- the screen (x 160 to 480 of 640).
local menu = -1

function PopupInit()
  AddPanel(160, 170, 320, 116)
  menu = AddMenu({ { "IDS_RESUME", 1 }, { "IDS_RESTART", 2 }, { "IDS_QUIT", 3 } }, 160, 180)
  Game.PauseMusic(true)
end

function PopupUpdate(dt) end

-- Every way out ends the scripts' pause: play goes on, or the song starts again, or the front end
-- takes over.
function PopupExit()
  Game.PauseMusic(false)
end

function PopupMessage(message, pad, data)
  if message == "BUTTON_BACK" then
    Screen.ClosePopup()
  elseif message == "BUTTON_NEXT" then
    local choice = Buttons.GetSelection(menu)
    if choice == 1 then
      Screen.ClosePopup(nil)
    elseif choice == 2 then
      Game.RestartSong()
      Screen.ClosePopup(GameGlobals.sessionType == UIEnums.GameEnum3.DUEL and
                        "Ingame\\GetReady_2p.lua" or "Ingame\\GetReady.lua")
    elseif choice == 3 then
      Game.ReturnToFrontEnd()
      Screen.ClosePopup("Main\\MainMenu.lua")
    end
  end
end
