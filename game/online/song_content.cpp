/*
 * Turns the installed song-pack items into catalogue groups and tells the scripts when content has
 * changed. A refresh drops the old song-pack groups, resets the string table, then opens the items
 * one after another under one shared root. Each item is staged apart, given its own root name and
 * folder, and committed, and the shared root is closed before the next item is opened. An item
 * that cannot be opened, staged or named is skipped and the loop goes on. The path builder here
 * also serves the check of song-pack songs in the definitions loader.
 */
#include "game/online/song_content.h"

#include <array>
#include <lua.hpp>
#include <memory>
#include <optional>

#include "game/foundation/crt.h"
#include "game/module_data.h"
#include "game/online/song_definitions.h"
#include "game/script/script_system.h"
#include "game/script/ui_lock.h"
#include "game/ui/string_table.h"
#include "runtime/content/content_service.h"
#include "runtime/kernel/system_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace content = loom::content;
using loom::system::kErrorSuccess;

constexpr uint32_t kAnyDevice = 0;

// The group's own root name or folder from its format, or nothing when it would not fit.
std::optional<std::string> GroupName(std::string_view format, int32_t groupId,
                                     std::string_view item, std::string_view role) {
  std::string name = FormatOneInteger(format, groupId);
  // Fifteen characters and a terminator fill the console's 16 bytes, so a size of 15 passes and 16
  // is refused.
  if (name.size() > kContentNameMax) {
    LOOM_LOG_WARN("game",
                  "Song pack item {}: group id {} gives the {} \"{}\", longer than {} characters; "
                  "the item is not loaded",
                  item, groupId, role, name, kContentNameMax);
    return std::nullopt;
  }
  return name;
}

// Loads one opened item's folder; the group moves in complete with its item's names.
void LoadContentItem(SongCatalogue& catalogue, const content::ContentData& item,
                     const content::DeviceData& device) {
  const auto& md = md::Data();
  const std::string_view itemName = content::ContentFileName(item);
  // Staging reads the files through the common root, so the item must still be open here. It also
  // sets the group's folder to that shared one, which is replaced below.
  StagedGroup staged = StageSongDefinitions(catalogue, md.kContentSongFolder, itemName);
  if (!staged) return;
  SongGroup& group = *staged.group();
  std::optional<std::string> root =
      GroupName(md.kContentRootFormat, group.id, itemName, "root name");
  std::optional<std::string> folder =
      root ? GroupName(md.kContentFolderFormat, group.id, itemName, "folder") : std::nullopt;
  // The folder is empty also when the root name was refused, so one test covers both. Returning
  // destroys the staged group and its records.
  if (!folder) return;
  group.content = std::make_unique<content::ContentData>(item);
  group.rootName = std::move(*root);
  group.folder = std::move(*folder);
  group.deviceType = device.deviceType;
  // Comes last because the main thread can see the group once it is committed, so its fields have
  // to be set by now. If the commit refuses, the staged group frees everything on return.
  CommitStagedGroup(catalogue, staged);
}

}  // namespace

// Runs at start-up, after the disc's group is in, and again on the content job. Song-pack groups
// are not patched but removed and built anew.
void LoadDownloadableContent(SongCatalogue& catalogue) {
  const auto& md = md::Data();
  catalogue.RemoveContentGroups();

  // The UI frame never lays out text from a table being cleared. Nothing else is held here, so
  // this lock never nests with the catalogue's.
  loom::kernel::CriticalSection& uiLock = UICriticalSection();
  uiLock.Enter();
  // Clearing also drops the texts of the groups just removed. It has to come before the items
  // load, since each accepted group then adds its own string file to this table.
  Strings().Clear();
  Strings().Load(Scripts().L());
  uiLock.Leave();

  loom::kernel::object_ref<content::ContentEnumerator> enumerator;
  uint32_t bufferSize = 0;
  if (content::XContentCreateEnumerator(
          kContentUserIndex, kAnyDevice, content::kContentTypeMarketplace, 0,
          kContentItemsPerRefresh, &bufferSize, &enumerator) == kErrorSuccess) {
    std::array<content::ContentData, kContentItemsPerRefresh> items{};
    uint32_t count = 0;
    if (content::XEnumerate(enumerator.get(), items.data(), static_cast<uint32_t>(sizeof(items)),
                            &count, nullptr) == kErrorSuccess) {
      catalogue.RemoveStaleContentGroups(items.data(), count);
      for (uint32_t i = 0; i < count && i < items.size(); ++i) {
        content::DeviceData device;
        content::XContentGetDeviceData(items[i].deviceId, &device);
        if (content::XContentCreate(kContentUserIndex, md.kContentCommonRoot, &items[i],
                                    content::kContentOpenExisting, nullptr, nullptr,
                                    nullptr) == kErrorSuccess) {
          LoadContentItem(catalogue, items[i], device);
        }
        // Reached also when the open failed: each pass ends by giving up the common root, which
        // the next item needs.
        content::XContentClose(md.kContentCommonRoot, nullptr);
      }
    }
    loom::kernel::CloseHandle(enumerator);
  }
  LogSongCatalogue(catalogue);
}

void OnContentChanged(bool flag) {
  // Called from the frame's notification poll, outside the screens' update: a content scan may be
  // loading the string table into the script state at the same time.
  UILockGuard lock;
  lua_State* state = Scripts().L();
  if (state == nullptr) return;
  const auto& md = md::Data();
  // Pushes one value, the table or nil. The set below consumes the boolean it is given, so the
  // single pop balances the stack on both paths.
  lua_getfield(state, LUA_GLOBALSINDEX, md.kContentChangedTable.c_str());
  if (lua_istable(state, -1)) {
    lua_pushboolean(state, flag ? 1 : 0);
    lua_setfield(state, -2, md.kContentChangedField.c_str());
  }
  lua_pop(state, 1);
}

// Stem and text are joined as they stand, with no separator. Only paths[0] depends on `kind`,
// which is why a caller can check the other three once for all levels.
bool BuildSongFilePaths(std::string baseName, std::array<std::string, 4>& paths, int32_t kind) {
  const auto& md = md::Data();
  if (kind < 0 || kind >= static_cast<int32_t>(md.kSongChartTexts.size())) return false;
  MakeContentPath(paths[0], baseName, md.kSongChartTexts[static_cast<size_t>(kind)]);
  MakeContentPath(paths[1], baseName, md.kSongEyeTrackText);
  MakeContentPath(paths[3], baseName, md.kSongLaunchSiteText);
  MakeContentPath(paths[2], baseName, md.kSongTargetTrackText);
  return true;
}

uint32_t ContentJob(uint32_t) {
  LoadDownloadableContent(Catalogue());
  return 1;
}

}  // namespace game
