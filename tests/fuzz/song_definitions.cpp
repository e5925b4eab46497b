// A song definition file comes from the disc and from every installed song-pack item: whatever it
// says, the catalogue keeps its rules afterwards. Every other file the loader reads (parameter
// files, the group picture) is served as one fixed small file, so no input ends in the disc-error
// path.
#include "game/online/song_definitions.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/foundation/display_targets.h"
#include "game/foundation/game_files.h"
#include "game/module_data.h"
#include "runtime/gpu/device.h"
#include "tools/common/text_files.h"

namespace {

constexpr std::string_view kFolder = "game:\\Fuzz\\";

class FuzzFiles final : public game::GameFileSystem {
 public:
  std::string definitions;

  // Each call builds a separate File with its own copy of the bytes and its position at 0, so
  // changing definitions later does not touch a file already open. No path is refused.
  std::unique_ptr<game::GameFile> Open(std::string_view path, game::FileOpenMode) override {
    const bool definitionFile = path == std::string(kFolder) + game::md::Data().kSongDefinitionFile;
    return std::make_unique<File>(definitionFile ? definitions : std::string("1 2 3\n4 5\n"));
  }

 private:
  class File final : public game::GameFile {
   public:
    explicit File(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(void* destination, uint32_t count, uint32_t* read) override {
      // The count is cut to what is left, so position_ never passes the end and the subtraction
      // cannot wrap. Reads of 4 from the 10 fixed bytes give 4, 4, 2 and then 0, and each still
      // returns true: the end shows as a short count.
      const size_t n = std::min<size_t>(count, bytes_.size() - position_);
      std::copy_n(bytes_.data() + position_, n, static_cast<char*>(destination));
      position_ += n;
      *read = static_cast<uint32_t>(n);
      return true;
    }

   private:
    std::string bytes_;
    size_t position_ = 0;
  };
};

struct Setting {
  Setting() {
    game::md::LoadSynthetic();
    const std::vector<uint8_t> png = tools::PngFileBytes(1, 1, {1, 2, 3, 4});
    picture = std::filesystem::temp_directory_path() / "fwk_fuzz_group_picture.png";
    // The stream is a temporary, so the picture is flushed and closed when this statement ends,
    // before the device can be asked for it.
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    loom::gpu::DeviceConfig config;
    config.recordCalls = false;
    // The resolver keeps this, and the calls below hand out raw pointers to members, so a Setting
    // must neither move nor die while the game code uses them. The static in the entry point
    // ensures that.
    config.resolvePath = [this](std::string_view) { return std::optional(picture); };
    device = std::make_unique<loom::gpu::D3DDevice>(std::move(config));
    game::Display().device = device.get();
    game::SetGameFiles(&files);
  }

  std::filesystem::path picture;
  std::unique_ptr<loom::gpu::D3DDevice> device;
  FuzzFiles files;
};

// Ids ascend (unsigned) in every list; every record is in the chain of the group it names and the
// tables' limits hold.
void CheckCatalogue(const game::SongCatalogue& catalogue) {
  uint32_t chainedSongs = 0;
  uint32_t chainedSets = 0;
  bool first = true;
  uint32_t previous = 0;
  catalogue.groups.ForEach([&](const game::SongGroup* group) {
    // As unsigned, an id of -1 becomes 4294967295 and has to come last. The comparison below also
    // refuses equal ids, and first lets a leading id of 0 through.
    const uint32_t id = static_cast<uint32_t>(group->id);
    if (!first && id <= previous) __builtin_trap();
    first = false;
    previous = id;
    if (group->songCount > game::kMaxSongsPerGroup) __builtin_trap();
    for (const game::Song* song = group->firstSong; song != nullptr; song = song->next) {
      if (song->group != group || song->id < 0 || song->id > game::kMaxSongId) __builtin_trap();
      // The lookup must return this very record, so a second song with the same id would trap
      // here.
      if (catalogue.FindListItem(song->id) != song) __builtin_trap();
      ++chainedSongs;
    }
    for (const game::SongParameterSet* set = group->firstParameterSet; set != nullptr;
         set = set->next) {
      if (set->group != group || catalogue.FindInThirdList(set->id) != set) __builtin_trap();
      // The slot range of 0 to 2 is demanded just for pool 0. A set may have no song, but one it
      // has must belong to the same group.
      if (set->pool == 0 && (set->slot < 0 || set->slot > 2)) __builtin_trap();
      if (set->song != nullptr && set->song->group != group) __builtin_trap();
      ++chainedSets;
    }
  });
  if (catalogue.groups.size() > game::kMaxSongGroups) __builtin_trap();
  // The walk has shown that chained records can be found by id; equal totals then rule out a
  // listed record that hangs in no chain.
  if (chainedSongs != catalogue.songs.size() || chainedSets != catalogue.parameterSets.size()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setting setting;
  setting.files.definitions.assign(reinterpret_cast<const char*>(data), size);
  game::SongCatalogue& catalogue = game::Catalogue();
  game::LoadSongDefinitions(catalogue, kFolder);
  // The check has to come before the loop below, which empties the shared catalogue of groups so
  // that the next input does not start with this one's.
  CheckCatalogue(catalogue);
  while (game::SongGroup* group = catalogue.GetGroup(0)) catalogue.RemoveGroup(group->id);
  return 0;
}
