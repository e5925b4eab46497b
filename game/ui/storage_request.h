// game/ui/storage_request.h: the storage-device request the scripts start and the UI frame
// polls, whose end reaches the screen script as DEVICE_SELECTED or DEVICE_NOT_SELECTED, and the
// system sign-in panel the scripts can ask for.
#pragma once

#include <cstdint>

#include "runtime/system/overlapped.h"

namespace game {

struct StorageRequest {
  uint8_t userIndex = 0;  // written by the script binding before each request
  uint8_t pending = 0;    // 1 while a request is outstanding
  uint32_t deviceId = 0;  // written by the system when the user picks a device
  loom::system::XOverlapped overlapped;
};

// g_storageRequest.
StorageRequest& StorageRequestRecord();

// Starts the device selector for the request's user. A request still pending is left to finish:
// clearing its record would race the system's write.
void ShowDeviceSelector(StorageRequest& request);
// The per-frame poll: once a pending request has ended, posts whether a device was chosen.
void PostStorageStatusMessage(StorageRequest& request);
// The system sign-in panel with `panes` panes; the first argument is not used.
void ShowSigninUI(uint32_t ignored, uint32_t panes);

}  // namespace game
