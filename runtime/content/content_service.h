// runtime/content: the console's content service as the song pack uses it: installed items of a
// content type, enumerated, opened under a root name so that their files are reachable as
// "<root>:\...", and closed again.
//
// Layout under the user data root: an item is a folder
//   0000000000000000\<title id>\<content type, %08X>\<item name>
// Its name is the folder's name (ASCII, at most 41 bytes; other folders are skipped with a
// warning); its display name is the first line of "<item name>.name" beside it, else the folder
// name. There is one storage device (id 1, type 1).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/kernel/ref_counted.h"
#include "runtime/kernel/xobject.h"
#include "runtime/system/overlapped.h"

namespace loom::filesystem {
class DeviceTable;
class SaveFolder;
}  // namespace loom::filesystem

namespace loom::content {

inline constexpr uint32_t kContentTypeMarketplace = 2;
inline constexpr uint32_t kContentDeviceId = 1;
inline constexpr uint32_t kContentDeviceType = 1;
inline constexpr uint32_t kContentOpenExisting = 3;
inline constexpr size_t kContentFileNameSize = 42;  // bytes, with the terminator
inline constexpr size_t kContentDisplayNameSize = 128;

// The console's description of one content item (308 bytes).
struct ContentData {
  uint32_t deviceId = 0;
  uint32_t contentType = 0;
  std::array<char16_t, kContentDisplayNameSize> displayName{};  // NUL-terminated
  std::array<char, kContentFileNameSize> fileName{};            // NUL-terminated
  std::array<uint8_t, 2> padding{};
};
static_assert(sizeof(ContentData) == 308);

// What XContentGetDeviceData reports of a storage device.
struct DeviceData {
  uint32_t deviceId = 0;
  uint32_t deviceType = 0;
};

// An enumeration handle: the items of one type as they were when it was made.
class ContentEnumerator : public kernel::RefCounted {
 public:
  explicit ContentEnumerator(std::vector<ContentData> items, uint32_t items_per_enumeration)
      : items_(std::move(items)), items_per_enumeration_(items_per_enumeration) {}

  // One batch of at most `capacity` items; kErrorNoMoreFiles when there are none, and on every
  // call after the first.
  uint32_t Enumerate(ContentData* buffer, uint32_t capacity, uint32_t* items_returned);

 private:
  std::vector<ContentData> items_;
  uint32_t items_per_enumeration_;
  bool enumerated_ = false;
};

class ContentService {
 public:
  // `devices` must outlive the service; opened items are mounted there. `save_folder`, when
  // given, is the user-data folder (it must outlive the service too).
  ContentService(std::filesystem::path user_data_root, uint32_t title_id,
                 filesystem::DeviceTable& devices,
                 const filesystem::SaveFolder* save_folder = nullptr);

  std::filesystem::path TypeFolder(uint32_t content_type) const;
  // The installed items of a type, in byte order of their names.
  std::vector<ContentData> ListItems(uint32_t content_type) const;

  // Mounts the item under `root_name`. kErrorInvalidParameter for an item that is not installed
  // (or a name that is not an item's), kErrorAccessDenied for a root name in use or one the
  // device table refuses.
  uint32_t Open(std::string_view root_name, const ContentData& item);
  // Unmounts the root, whatever the title still holds open in it, so the name is free again.
  // kErrorInvalidParameter when nothing is mounted there.
  uint32_t Close(std::string_view root_name);

  // Whether the one storage device can take saves: the user data root can be written, and it is
  // still the folder the run took (SaveFolder).
  bool DeviceWritable() const;

 private:
  const std::filesystem::path user_data_root_;
  const std::filesystem::path content_folder_;
  filesystem::DeviceTable& devices_;
  const filesystem::SaveFolder* const save_folder_;
};

// The system calls, served by the running title's ContentService. The user index is not
// looked at: items belong to the machine. Device 0 means any device.
uint32_t XContentCreateEnumerator(uint32_t user_index, uint32_t device_id, uint32_t content_type,
                                  uint32_t flags, uint32_t items_per_enumeration,
                                  uint32_t* buffer_size,
                                  kernel::object_ref<ContentEnumerator>* enumerator);
// `buffer_size` in bytes; at most that many whole records are filled.
uint32_t XEnumerate(ContentEnumerator* enumerator, ContentData* buffer, uint32_t buffer_size,
                    uint32_t* items_returned, system::XOverlapped* overlapped);
uint32_t XContentGetDeviceData(uint32_t device_id, DeviceData* device_data);
// The storage device selector. There is nothing to pick from: the request completes through the
// block (the call answers kErrorIoPending) with *device_id the one device when it can be
// written, else 0, no device chosen. Without a block the answer is the completion's.
uint32_t XShowDeviceSelectorUI(uint32_t user_index, uint32_t content_type, uint32_t content_flags,
                               uint64_t total_requested, uint32_t* device_id,
                               system::XOverlapped* overlapped);
// Only flags kContentOpenExisting (open an installed item) are served.
uint32_t XContentCreate(uint32_t user_index, std::string_view root_name, const ContentData* item,
                        uint32_t flags, uint32_t* disposition, uint32_t* license_mask,
                        system::XOverlapped* overlapped);
uint32_t XContentClose(std::string_view root_name, system::XOverlapped* overlapped);

// The text of a NUL-terminated file-name field (at most its size).
std::string_view ContentFileName(const ContentData& item);

}  // namespace loom::content
