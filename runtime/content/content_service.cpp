#include "runtime/content/content_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "runtime/filesystem/device_table.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/filesystem/save_folder.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"
#include "runtime/system/service_worker.h"

namespace loom::content {
namespace {

using system::kErrorAccessDenied;
using system::kErrorInvalidParameter;
using system::kErrorNoMoreFiles;
using system::kErrorSuccess;

constexpr std::string_view kDisplayNameSuffix = ".name";
constexpr size_t kDisplayNameReadBytes = 4096;
// How many of the items a listing leaves out its warning names.
constexpr size_t kLeftOutNamed = 20;

// A name the console could give an item: ASCII, fits the record with its terminator, and a
// plain name (never "." or ".." or one with a separator, so an item never leads out of its
// folder).
bool IsItemName(std::string_view name) {
  if (name.empty() || name.size() >= kContentFileNameSize || name == "." || name == "..") {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && c != '/' && c != '\\' && c != ':';
  });
}

// UTF-8 to UTF-16, at most `capacity` - 1 units; malformed bytes become U+FFFD.
void StoreDisplayName(std::string_view text, std::array<char16_t, kContentDisplayNameSize>& out) {
  size_t n = 0;
  auto put = [&](char16_t unit) {
    if (n + 1 < out.size()) out[n++] = unit;
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
      length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
      code = c & (0x7F >> length);
      bool ok = i + length <= text.size();
      for (size_t k = 1; ok && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        ok = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
      if (!ok || code > 0x10FFFF) {
        code = 0xFFFD;
        length = 1;
      }
    }
    i += length;
    if (code >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(code));
    }
  }
  out[n] = 0;
}

// The first line of a display-name file, read from its first kDisplayNameReadBytes only: the
// name keeps 127 units, which no line needs more than 508 bytes for, so a file of any size costs
// one small read.
std::string FirstLine(const std::filesystem::path& file) {
  const filesystem::OpenedFile opened = filesystem::OpenRegularFile(file);
  if (!opened.ok()) return {};
  std::string bytes(kDisplayNameReadBytes, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), opened.file.get()));
  if (std::ferror(opened.file.get()) != 0) return {};
  std::string line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Whether `path` of the item `name` is a link leading out of `root`; such a path is named in a
// warning with the status a file of the item leading out gets.
bool LeadsOut(std::string_view name, const std::filesystem::path& path,
              const std::filesystem::path& root) {
  if (filesystem::StaysInsideRoot(path, root)) return false;
  LOOM_LOG_WARN("core",
                "Content item \"{}\" is refused: {} is a link leading out of the user data "
                "({:08X})",
                logging::LoggedName(name), logging::LoggedName(path.string()),
                status::kAccessDenied);
  return true;
}

ContentService* CurrentService() {
  kernel::KernelState* kernel = kernel::KernelState::current();
  return kernel != nullptr ? kernel->services().content : nullptr;
}

}  // namespace

std::string_view ContentFileName(const ContentData& item) {
  const char* begin = item.fileName.data();
  return {begin, strnlen(begin, item.fileName.size())};
}

uint32_t ContentEnumerator::Enumerate(ContentData* buffer, uint32_t capacity,
                                      uint32_t* items_returned) {
  if (items_returned != nullptr) *items_returned = 0;
  if (enumerated_ || items_.empty()) {
    enumerated_ = true;
    return kErrorNoMoreFiles;
  }
  enumerated_ = true;
  const size_t count = std::min<size_t>({items_.size(), capacity, items_per_enumeration_});
  std::copy_n(items_.begin(), count, buffer);
  if (count < items_.size()) {
    // One batch is all a listing gives: the items after it are never seen, and the log says
    // which they are.
    std::string left_out;
    const size_t named = std::min(items_.size(), count + kLeftOutNamed);
    for (size_t i = count; i < named; ++i) {
      left_out += fmt::format("{}\"{}\"", i == count ? "" : ", ", ContentFileName(items_[i]));
    }
    if (named < items_.size()) left_out += fmt::format(" and {} more", items_.size() - named);
    LOOM_LOG_WARN(
        "core", "Content listing gives {} of {} items (at most {} at a time); left out: {}", count,
        items_.size(), std::min<size_t>(capacity, items_per_enumeration_), left_out);
  }
  if (items_returned != nullptr) *items_returned = static_cast<uint32_t>(count);
  return kErrorSuccess;
}

ContentService::ContentService(std::filesystem::path user_data_root, uint32_t title_id,
                               filesystem::DeviceTable& devices,
                               const filesystem::SaveFolder* save_folder)
    : user_data_root_(std::move(user_data_root)),
      content_folder_(user_data_root_ / "0000000000000000" / fmt::format("{:08X}", title_id)),
      devices_(devices),
      save_folder_(save_folder) {}

std::filesystem::path ContentService::TypeFolder(uint32_t content_type) const {
  return content_folder_ / fmt::format("{:08X}", content_type);
}

std::vector<ContentData> ContentService::ListItems(uint32_t content_type) const {
  const std::filesystem::path folder = TypeFolder(content_type);
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_directory(error)) continue;
    const std::string name = it->path().filename().string();
    if (!IsItemName(name)) {
      LOOM_LOG_WARN("core",
                    "Content folder {} is skipped: its name is not an item's (ASCII, at "
                    "most 41 bytes)",
                    logging::LoggedName(it->path().string()));
      continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<ContentData> items;
  for (const std::string& name : names) {
    // An item folder, or its name file, that is a link leading out of the user data is refused
    // as the item's own files are: the item would load what lies outside.
    const std::filesystem::path name_file = folder / (name + std::string(kDisplayNameSuffix));
    if (LeadsOut(name, folder / name, user_data_root_) ||
        LeadsOut(name, name_file, user_data_root_)) {
      continue;
    }
    ContentData& item = items.emplace_back();
    item.deviceId = kContentDeviceId;
    item.contentType = content_type;
    std::memcpy(item.fileName.data(), name.data(), name.size());
    std::string display = FirstLine(name_file);
    StoreDisplayName(display.empty() ? name : display, item.displayName);
  }
  return items;
}

uint32_t ContentService::Open(std::string_view root_name, const ContentData& item) {
  const std::string_view name = ContentFileName(item);
  std::error_code error;
  const std::filesystem::path folder = TypeFolder(item.contentType) / std::string(name);
  if (!IsItemName(name) || item.deviceId != kContentDeviceId ||
      !std::filesystem::is_directory(folder, error)) {
    LOOM_LOG_WARN("core", "Content item \"{}\" of type {} is not installed",
                  logging::LoggedName(name), item.contentType);
    return kErrorInvalidParameter;
  }
  if (LeadsOut(name, folder, user_data_root_)) return kErrorAccessDenied;
  if (const Status result = devices_.Mount(root_name, folder); Failed(result)) {
    LOOM_LOG_WARN("core", "Content item \"{}\" cannot be opened as {}: {:08X}", name, root_name,
                  result);
    return kErrorAccessDenied;
  }
  return kErrorSuccess;
}

uint32_t ContentService::Close(std::string_view root_name) {
  return Failed(devices_.Unmount(root_name)) ? kErrorInvalidParameter : kErrorSuccess;
}

uint32_t XContentCreateEnumerator(uint32_t user_index, uint32_t device_id, uint32_t content_type,
                                  uint32_t flags, uint32_t items_per_enumeration,
                                  uint32_t* buffer_size,
                                  kernel::object_ref<ContentEnumerator>* enumerator) {
  (void)user_index;
  (void)flags;
  ContentService* service = CurrentService();
  if (service == nullptr || enumerator == nullptr || items_per_enumeration == 0 ||
      (device_id != 0 && device_id != kContentDeviceId)) {
    return kErrorInvalidParameter;
  }
  if (buffer_size != nullptr) {
    *buffer_size = static_cast<uint32_t>(sizeof(ContentData)) * items_per_enumeration;
  }
  *enumerator = kernel::object_ref<ContentEnumerator>(
      new ContentEnumerator(service->ListItems(content_type), items_per_enumeration));
  return kErrorSuccess;
}

uint32_t XEnumerate(ContentEnumerator* enumerator, ContentData* buffer, uint32_t buffer_size,
                    uint32_t* items_returned, system::XOverlapped* overlapped) {
  if (enumerator == nullptr || buffer == nullptr) {
    return system::AnswerThroughBlock(overlapped, kErrorInvalidParameter);
  }
  const uint32_t capacity = buffer_size / static_cast<uint32_t>(sizeof(ContentData));
  // The handle holds a reference for the time the request is queued.
  kernel::object_ref<ContentEnumerator> held = kernel::RetainObject(enumerator);
  return system::AnswerThroughBlock(overlapped, [held, buffer, capacity, items_returned] {
    uint32_t count = 0;
    const uint32_t status = held->Enumerate(buffer, capacity, &count);
    if (items_returned != nullptr) *items_returned = count;
    return system::Completion{status, count};
  });
}

uint32_t XContentGetDeviceData(uint32_t device_id, DeviceData* device_data) {
  if (device_id != kContentDeviceId || device_data == nullptr) return kErrorInvalidParameter;
  device_data->deviceId = kContentDeviceId;
  device_data->deviceType = kContentDeviceType;
  return kErrorSuccess;
}

bool ContentService::DeviceWritable() const {
  // The folder is not made again by its old path: the log has said why once.
  if (save_folder_ != nullptr && !save_folder_->InPlace()) return false;
  // A probe file answers for the folder's rights, read-only mounts and full disks alike.
  std::error_code error;
  std::filesystem::create_directories(user_data_root_, error);
  const std::filesystem::path probe = user_data_root_ / ".device-probe";
  // Made fresh where nothing is (a link left at its name is removed, never written through).
  std::filesystem::remove(probe, error);
  std::FILE* file = std::fopen(probe.c_str(), "wbx");
  int code = file == nullptr ? errno : 0;
  if (file != nullptr) {
    if (std::fputc('x', file) == EOF || std::fflush(file) != 0) code = errno;
    if (std::fclose(file) != 0 && code == 0) code = errno;
  }
  std::filesystem::remove(probe, error);
  if (code != 0 || file == nullptr) {
    // The player's log says why the selector found no device.
    LOOM_LOG_WARN("core", "The storage device cannot take saves: {} cannot be written: {}",
                  probe.string(), std::error_code(code, std::generic_category()).message());
    return false;
  }
  return true;
}

uint32_t XShowDeviceSelectorUI(uint32_t user_index, uint32_t content_type, uint32_t content_flags,
                               uint64_t total_requested, uint32_t* device_id,
                               system::XOverlapped* overlapped) {
  if (device_id == nullptr) return kErrorInvalidParameter;
  LOOM_LOG_INFO("kernel",
                "Storage device selector for user {} (content type {}, flags {:X}, {} bytes)",
                user_index, content_type, content_flags, total_requested);
  return system::AnswerThroughBlock(overlapped, [device_id]() -> system::Completion {
    const ContentService* service = CurrentService();
    *device_id = service != nullptr && service->DeviceWritable() ? kContentDeviceId : 0;
    return {};
  });
}

uint32_t XContentCreate(uint32_t user_index, std::string_view root_name, const ContentData* item,
                        uint32_t flags, uint32_t* disposition, uint32_t* license_mask,
                        system::XOverlapped* overlapped) {
  (void)user_index;
  ContentService* service = CurrentService();
  if (service == nullptr || item == nullptr || flags != kContentOpenExisting) {
    return system::AnswerThroughBlock(overlapped, kErrorInvalidParameter);
  }
  if (disposition != nullptr) *disposition = 0;
  if (license_mask != nullptr) *license_mask = 0;
  const uint32_t status = service->Open(root_name, *item);
  return system::AnswerThroughBlock(overlapped, status);
}

uint32_t XContentClose(std::string_view root_name, system::XOverlapped* overlapped) {
  ContentService* service = CurrentService();
  const uint32_t status = service != nullptr ? service->Close(root_name) : kErrorInvalidParameter;
  return system::AnswerThroughBlock(overlapped, status);
}

}  // namespace loom::content
