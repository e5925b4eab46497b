-- The Visualiser's HUD: the show plays behind it; START opens its menu, B goes back to the main
-- menu. When a chosen music file turns out unplayable (the port counts them in
-- GameGlobals.music_refused), a line on a panel under the heading says so for a few seconds. On
-- entering, the Visualiser's welcome says how to pick music, on a panel at the foot of the screen,
-- until the player opens the menu or the show has run a while.
local notice = -1
local noticePanel = -1
local refusedSeen = 0
local noticeLeft = 0
local kNoticeSeconds = 8
local welcome = {}
local welcomeLeft = 0
local kWelcomeSeconds = 20

local function ShowWelcome(shown)
  for _, element in ipairs(welcome) do Buttons.SetVisible(element, shown) end
end

DefineScreen(0.25, 0.25, {
  Init = function()
    Screen.SetTimers(0.25, 0.25)
    Screen.SetPopupTimers(0.1, 0.1)
    AddBandedText(GameGlobals.sessionType == UIEnums.GameEnum3.VISUALISER_SHOW and
                  "IDS_VISUALISER_SHOW" or "IDS_VISUALISER", 40, 40)
    -- Room for the line of every language, which may wrap once.
    noticePanel = AddPanel(32, 84, 576, 60)
    notice = Buttons.AddButton({
      type = UIEnums.ButtonTypes.TEXT, x = 40, y = 90, width = 560, height = 24,
      text = UIText.IDS_MUSIC_NOT_PLAYABLE or 0, font = 0, colour = "255 255 255 255",
    })
    refusedSeen = 0
    noticeLeft = 0
    Buttons.SetVisible(noticePanel, false)
    Buttons.SetVisible(notice, false)
    -- Three lines of the longest language's welcome.
    welcome = { AddPanel(32, 360, 576, 84), AddLine("IDS_VISUALISER_INFO", 40, 366, 560) }
    welcomeLeft = kWelcomeSeconds
  end,
  Update = function(dt)
    local refused = GameGlobals.music_refused or 0
    if refused > refusedSeen then noticeLeft = kNoticeSeconds end
    refusedSeen = refused
    if noticeLeft > 0 then noticeLeft = noticeLeft - dt end
    Buttons.SetVisible(noticePanel, noticeLeft > 0)
    Buttons.SetVisible(notice, noticeLeft > 0)
    if welcomeLeft > 0 then
      welcomeLeft = welcomeLeft - dt
      ShowWelcome(welcomeLeft > 0)
    end
  end,
  Message = function(message, pad, data)
    if message == "BUTTON_START" then
      welcomeLeft = 0
      ShowWelcome(false)
      Screen.ShowPopup("Popups\\VisualiserMenu.lua")
    elseif message == "BUTTON_BACK" then
      Game.ReturnToFrontEnd()
      Screen.SetNextScreen("Main\\MainMenu.lua")
    end
  end,
})
