-- The saving popup: saves the active player's profile and holds the pads while the save runs,
-- then closes, though not before a second has passed, so the line can be read; a save that cannot
-- start closes it at once.
local minimumShown = 1
local shown = 0
local closing = false

local function Close()
  closing = true
  Screen.ClosePopup()
end

function PopupInit()
  AddText("IDS_SAVING", 220, 330)
  shown = 0
  closing = false
  if Profile.Save() then
    Profile.SetInputEnabled(false)
  else
    Close()
  end
end

function PopupUpdate(dt)
  shown = shown + dt
  if not closing and shown >= minimumShown and not Profile.IsSaving() then Close() end
end

function PopupExit()
  Profile.SetInputEnabled(true)
end

function PopupMessage(message, pad, data)
  if message == "PROFILE_SAVED" then
    GameGlobals.profileSaveResult = pad
  end
end
