#include "game/ui/storage_request.h"

#include "game/module_data.h"
#include "game/online/system_library.h"
#include "game/script/screen_manager.h"
#include "runtime/content/content_service.h"
#include "runtime/system/saves_in_flight.h"

namespace game {
namespace {

// The content the selector is asked for: one user-storage device with room for the saves.
constexpr uint32_t kSelectorContentType = 1;
constexpr uint32_t kSelectorContentFlags = 256;
constexpr uint64_t kSelectorBytesRequested = 0x400600;

}  // namespace

StorageRequest& StorageRequestRecord() {
  static StorageRequest request;
  return request;
}

void ShowDeviceSelector(StorageRequest& request) {
  if (request.pending != 0) return;
  loom::system::XOverlapped& block = request.overlapped;
  block.status.store(0, std::memory_order_relaxed);
  block.result = 0;
  block.extended_error = 0;
  block.event = nullptr;
  request.deviceId = 0;
  loom::content::XShowDeviceSelectorUI(request.userIndex, kSelectorContentType,
                                       kSelectorContentFlags, kSelectorBytesRequested,
                                       &request.deviceId, &block);
  request.pending = 1;
}

void PostStorageStatusMessage(StorageRequest& request) {
  if (request.pending == 0) return;
  // The status first: its acquire makes the system's write of the device visible.
  if (request.overlapped.status.load(std::memory_order_acquire) == loom::system::kErrorIoPending) {
    return;
  }
  const md::ModuleData& data = md::Data();
  // With no device chosen there is nowhere to save: a save that was due will not start.
  if (request.deviceId == 0) loom::system::DropDueSave();
  Screens().PostMessage(
      request.deviceId != 0 ? data.kDeviceSelectedMessage : data.kDeviceNotSelectedMessage, 0.0f,
      0.0f);
  request.pending = 0;
}

void ShowSigninUI(uint32_t, uint32_t panes) { XShowSigninUI(panes, 0); }

}  // namespace game
