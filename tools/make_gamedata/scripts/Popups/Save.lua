-- The saving popup: saves the active player's profile and holds the pads while the save runs.
-- The first save after a sign-in asks for the storage device first. A save that ends well closes
-- the popup, though not before a second has passed, so the line can be read. No device chosen, a
-- save that cannot start and a save that fails each put their line in its place, so the player
-- knows the progress was not kept; A or B closes it, and it closes by itself once it has been up
-- long enough to be read, so the game goes on without the press (the menu under it takes no
-- input while the popup is up).
local minimumShown = 1
local failureShown = 4
local failedAt = 0
local shown = 0
local state = "device"  -- device, saving, failed or closing
local line = -1

local function Close()
  state = "closing"
  Screen.ClosePopup()
end

local function Fail(key)
  state = "failed"
  failedAt = shown
  Buttons.SetText(line, UIText[key] or 0)
  Profile.SetInputEnabled(true)
end

local function StartSave()
  if Profile.Save() then
    state = "saving"
  else
    Fail("IDS_SAVE_FAILED")
  end
end

function PopupInit()
  -- Low on the screen, on a dark panel over the menu behind, and wide and tall enough for the
  -- failures' lines (three lines of the longest language's). It covers the whole foot of the
  -- screen, the A and B prompts with it, so that none shows cut at its edge.
  AddPanel(32, 364, 576, 110)
  line = Buttons.AddButton({
    type = UIEnums.ButtonTypes.TEXT, x = 40, y = 370, width = 560, height = 24,
    text = UIText.IDS_SAVING or 0, font = 0, colour = "255 255 255 255",
  })
  shown = 0
  Profile.SetInputEnabled(false)
  if UIGlobals.save_device_chosen then
    StartSave()
  else
    state = "device"
    Profile.ShowDeviceSelector(Profile.GetActivePlayer())
  end
end

function PopupUpdate(dt)
  shown = shown + dt
  if state == "saving" and shown >= minimumShown and not Profile.IsSaving() then Close() end
  if state == "failed" and shown - failedAt >= failureShown then Close() end
end

function PopupExit()
  Profile.SetInputEnabled(true)
end

function PopupMessage(message, pad, data)
  if message == "DEVICE_SELECTED" and state == "device" then
    UIGlobals.save_device_chosen = true
    StartSave()
  elseif message == "DEVICE_NOT_SELECTED" and state == "device" then
    Fail("IDS_NO_STORAGE_DEVICE")
  elseif message == "PROFILE_SAVED" then
    GameGlobals.profileSaveResult = pad
    if pad ~= 0 and state == "saving" then Fail("IDS_SAVE_FAILED") end
  elseif state == "failed" and (message == "BUTTON_NEXT" or message == "BUTTON_BACK") then
    Close()
  end
end
