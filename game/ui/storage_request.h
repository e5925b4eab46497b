// game/ui/storage_request.h: the storage-device request the scripts start and the UI frame
// polls; its end reaches the screen script as a message.
#pragma once

#include <array>
#include <cstdint>

namespace game {

struct StorageRequest {
  uint8_t userIndex = 0;
  uint8_t pending = 0;  // 1 while a request is outstanding
  uint32_t deviceId = 0;
  std::array<uint32_t, 7> overlapped{};  // the system's asynchronous record; word 0 the status
};

// g_storageRequest.
StorageRequest& StorageRequestRecord();

// The per-frame poll: once a pending request has ended, posts whether a device was chosen.
void PostStorageStatusMessage(StorageRequest& request);

}  // namespace game
