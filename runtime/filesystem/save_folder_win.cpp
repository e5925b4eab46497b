/*
 * Identifies a folder by volume serial number and file index, read through a briefly opened handle
 * that shares reading, writing and deletion, so others can keep using the folder meanwhile.
 */
#include <windows.h>

#include "runtime/filesystem/save_folder.h"

namespace loom::filesystem {

std::optional<FolderIdentity> IdentifyFolder(const std::filesystem::path& path) {
  // A folder opens only with backup semantics; the handle only reads its attributes.
  const HANDLE folder = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(folder, &info) != 0 &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(folder);
  if (!known) return std::nullopt;
  // The two halves form one 64-bit index: high 1 and low 5 give 0x100000005.
  return FolderIdentity{info.dwVolumeSerialNumber,
                        (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace loom::filesystem
