/*
 * Loads the built game data and its song packs through the runtime's device table, content service
 * and graphics device, with a temporary copy of the packs that the cases may change. Most cases
 * alter the item folders on the host, run LoadSongCatalogue, and compare the group ids and the
 * warnings with what should remain. Others refresh the downloadable content over a loaded
 * catalogue, drop groups whose item is no longer listed, or read the catalogue while another
 * thread refreshes it. The ContentChanged tests stand apart: they give the script system a bare
 * Lua state and check when OnContentChanged may write its flag there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <lua.hpp>
#include <string>
#include <thread>
#include <vector>

#include "game/foundation/host_game_files.h"
#include "game/module_data.h"
#include "game/online/song_content.h"
#include "game/online/song_definitions.h"
#include "game/script/script_system.h"
#include "game/script/ui_lock.h"
#include "runtime/content/content_service.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/gpu/d3d_constants.h"
#include "tests/game/online/catalogue_fixture.h"
#include "tests/support/log_capture.h"
#include "tools/common/synthetic_songs.h"
#include "tools/common/wave_writer.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using testing::DefinitionText;

// The built data: the disc's folder from the game data, the song pack copied into a temporary
// user data root, both reached through the runtime's devices as in the game.
class SongPackTest : public testing::CatalogueFixture {
 protected:
  // content_ and files_ both take devices_, and a path resolved through either goes to the same
  // two host roots: the built assets for the disc and the temporary folder for user data.
  SongPackTest()
      : devices_(
            loom::filesystem::PathConfig{.game_data_root = fs::path(FWK_GAMEDATA_DIR) / "assets",
                                         .user_data_root = temp_.path(),
                                         .update_data_root = {},
                                         .cache_root = {},
                                         .metadata_root = {},
                                         .config_file = {}}),
        content_(temp_.path(), 0x4E4D2017u, devices_),
        files_(devices_) {
    // Working on a copy lets a case delete or damage items without spoiling the built data for the
    // next one.
    fs::copy(fs::path(FWK_GAMEDATA_DIR) / "content", temp_.path(), fs::copy_options::recursive);
    kernel_.set_services({.content = &content_});
    SetGameFiles(&files_);
    loom::gpu::DeviceConfig config;
    // The graphics device opens pictures by their console paths, so it is given the same device
    // table as the game files. A name the table cannot resolve becomes nullopt.
    config.resolvePath = [this](std::string_view name) -> std::optional<fs::path> {
      fs::path host;
      if (loom::Failed(devices_.Resolve(name, host))) return std::nullopt;
      return host;
    };
    device_ = std::make_unique<loom::gpu::D3DDevice>(std::move(config));
    Display().device = device_.get();
  }
  ~SongPackTest() override {
    // Groups are removed while the files and the content service are still in place. Only then are
    // the pointers to them cleared, because the members they point to are destroyed right after
    // this body.
    SongCatalogue& catalogue = Catalogue();
    while (SongGroup* group = catalogue.GetGroup(0)) catalogue.RemoveGroup(group->id);
    SetGameFiles(nullptr);
    kernel_.set_services({});
  }

  // Each item is a folder in here, named by its content file name, such as GlimmersetA.
  fs::path Items() const { return content_.TypeFolder(2); }
  // An item holding only a definition file with a group of that id.
  void AddItem(const std::string& name, int32_t groupId) {
    temp_.WriteFile(Items() / name / md::Data().kSongDefinitionFile,
                    DefinitionText().Group(groupId).text());
    // The picture and the string file are needed too: an item lacking either is left out, as the
    // damage cases below show. copy_file throws when the target exists, so a name can be added
    // once per test.
    fs::copy_file(picture_, Items() / name / md::Data().kGroupPictureFile);
    // The group's texts, read with the definitions (an empty string file).
    temp_.WriteFile(Items() / name / ("English_" + std::to_string(groupId) + ".ini"), "\xFF\xFE");
  }
  // Keeps errors as well as warnings, in the order they were logged, so a case that expects an
  // empty list also rules out errors.
  std::vector<std::string> GameWarnings(const fwk::test::CategoryCapture& capture) const {
    std::vector<std::string> warnings;
    for (const auto& line : capture.Lines()) {
      if (line.level >= spdlog::level::warn) {
        warnings.push_back(line.text);
      }
    }
    return warnings;
  }

  // Must stay declared ahead of content_ and files_: members are built in this order and destroyed
  // in reverse, so the table outlives both of its users.
  loom::filesystem::DeviceTable devices_;
  loom::content::ContentService content_;
  HostGameFiles files_;
};

TEST_F(SongPackTest, TheBuiltDataLoadsTheDiscAndBothItems) {
  fwk::test::CategoryCapture game("game");
  LoadSongCatalogue(Catalogue());
  EXPECT_TRUE(GameWarnings(game).empty()) << ::testing::PrintToString(GameWarnings(game));
  // Three groups are the disc's group 0 and the two items, groups 2 and 4.
  EXPECT_EQ(game.Texts().back(), "song catalogue: 3 groups, 6 songs, 7 parameter sets");
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0, 2, 4}));
  // The expected ids, groups and folders come from the tools' own song table, so they are not
  // written out a second time here.
  for (const tools::SyntheticSong& synthetic : tools::kSyntheticSongs) {
    SCOPED_TRACE(synthetic.baseName);
    const Song* song = Catalogue().FindByName(synthetic.baseName);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->id, synthetic.id);
    EXPECT_EQ(song->group->id, synthetic.groupId);
    EXPECT_EQ(song->group->folder, tools::SyntheticGroupOf(synthetic).consoleFolder);
  }
  const SongGroup* pack = Catalogue().FindGroup(4);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->isContent, 1);
  // The item is open just for the load; afterwards the group is left closed until MountContent is
  // called.
  EXPECT_EQ(pack->contentOpen, 0);
  // The root name is "pack" followed by the group id, which keeps two open packs apart.
  EXPECT_EQ(pack->rootName, "pack4");
  EXPECT_EQ(pack->deviceType, loom::content::kContentDeviceType);
  ASSERT_NE(pack->content, nullptr);
  EXPECT_EQ(loom::content::ContentFileName(*pack->content), "GlimmersetA");
  EXPECT_EQ(std::u16string(pack->content->displayName.data()), u"Glimmerset: Harbour Nights");
  EXPECT_NE(pack->picture, nullptr);
  EXPECT_FALSE(devices_.RootOf(md::Data().kContentCommonRoot)) << "the common root is closed";
  EXPECT_EQ(Catalogue().FindGroup(0)->isContent, 0);
}

TEST_F(SongPackTest, AMountedGroupIsClosedByARefreshAndLoadedAgain) {
  LoadSongCatalogue(Catalogue());
  SongGroup* pack = Catalogue().FindGroup(2);
  ASSERT_TRUE(pack->MountContent());
  EXPECT_EQ(pack->contentOpen, 1);
  fs::path host;
  // A file of the pack resolves, so the mount really reached the device table and did not just set
  // the flag.
  EXPECT_EQ(devices_.Resolve("pack2:\\" + md::Data().kSongDefinitionFile, host),
            loom::status::kSuccess);
  // The refresh meets a group that is still open, so it has to unmount its root as well as drop
  // and reload it.
  LoadDownloadableContent(Catalogue());
  EXPECT_FALSE(devices_.RootOf("pack2"));
  // The group was loaded again, so the old pointer must not be used; it is looked up afresh by id.
  const SongGroup* again = Catalogue().FindGroup(2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->contentOpen, 0);
  EXPECT_EQ(Catalogue().groups.size(), 3u);
}

TEST_F(SongPackTest, NoItemsLeavesTheDiscsGroup) {
  // The folder itself goes, not just its contents, so listing the items has to cope with a missing
  // folder.
  fs::remove_all(Items());
  LoadSongCatalogue(Catalogue());
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0}));
}

// One enumeration of fifteen: the sixteenth item in name order is never looked at. Of the
// fifteen, five fit beside the disc's group in the six-group tables.
TEST_F(SongPackTest, OnlyTheFirstFifteenItemsAreSeen) {
  // The two limits report separately: a group that does not fit is a warning in "game", while an
  // item beyond the enumeration is one in "core".
  fwk::test::CategoryCapture game("game");
  fwk::test::CategoryCapture core("core", spdlog::level::warn);
  fs::remove_all(Items());
  // The names are padded to two digits so that name order equals number order; without it Item10
  // would sort before Item2. The group ids run from 10 to 25.
  for (int k = 0; k < 16; ++k) AddItem(fmt::format("Item{:02}", k), 10 + k);
  LoadSongCatalogue(Catalogue());
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0, 10, 11, 12, 13, 14}));
  const std::vector<std::string> warnings = GameWarnings(game);
  // Fifteen items are seen and five are loaded, which leaves ten refusals.
  ASSERT_EQ(warnings.size(), 10u);
  for (int k = 5; k < 15; ++k) {
    // Index 0 is item 5 with group id 15, and index 9 is item 14 with id 24. Each is told it would
    // be group 7, since a refusal leaves the count at six.
    EXPECT_NE(warnings[k - 5].find(fmt::format("group id {} would be group 7", 10 + k)),
              std::string::npos)
        << warnings[k - 5];
  }
  // The one left out is named.
  ASSERT_EQ(core.Texts().size(), 1u) << ::testing::PrintToString(core.Texts());
  EXPECT_NE(core.Texts()[0].find("left out: \"Item15\""), std::string::npos) << core.Texts()[0];
}

TEST_F(SongPackTest, AnItemWhoseGroupIdIsTakenIsRefused) {
  fwk::test::CategoryCapture game("game");
  AddItem("Item1", 4);  // GlimmersetA's id; sorts after it
  AddItem("Disc", 0);   // the disc's id
  LoadSongCatalogue(Catalogue());
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0, 2, 4}));
  // Items load in name order, so GlimmersetA already holds id 4 when Item1 asks for it, and the
  // first holder stays.
  EXPECT_EQ(ContentFileName(*Catalogue().FindGroup(4)->content), "GlimmersetA");
  const std::vector<std::string> warnings = GameWarnings(game);
  ASSERT_EQ(warnings.size(), 2u);
  // rfind with position 0 can match only at the start, so a result of 0 means that the warning
  // begins with the item's name. Disc sorts before Item1, which fixes the order of the two.
  EXPECT_EQ(warnings[0].rfind("Song pack item Disc: ", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("has group id 0, which another group has"), std::string::npos);
  EXPECT_EQ(warnings[1].rfind("Song pack item Item1: ", 0), 0u) << warnings[1];
  EXPECT_NE(warnings[1].find("has group id 4, which another group has"), std::string::npos);
}

TEST_F(SongPackTest, AGroupWhoseNamesWouldBeCutIsRefused) {
  fwk::test::CategoryCapture game("game");
  // "pack" and the ten digits, colon and backslash make 4 + 10 + 2 = 16 characters, one more than
  // the 15 allowed; an id of nine digits would still fit.
  AddItem("Long", 2000000000);
  LoadSongCatalogue(Catalogue());
  EXPECT_EQ(Catalogue().FindGroup(2000000000), nullptr);
  const std::vector<std::string> warnings = GameWarnings(game);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Song pack item Long: group id 2000000000 gives the folder \"pack2000000000:\\\", "
            "longer than 15 characters; the item is not loaded");
}

// A downloaded item can be damaged where the disc is not: the damaged item, or only its damaged
// song, is left out with a warning naming it, and the disc and the other item still load. Each
// case damages a fresh copy of the built pack's first item (group 4: harbour_lights and
// tide_clock).
TEST_F(SongPackTest, ADamagedItemOrSongIsLeftOutAndTheRestLoads) {
  const fs::path item = Items() / "GlimmersetA";
  const std::string picture = md::Data().kGroupPictureFile;
  // Binary mode matters for the picture and wave bytes, since text mode on Windows would turn each
  // line feed into two bytes.
  const auto write = [](const fs::path& path, std::string_view bytes) {
    fs::remove_all(path);
    std::ofstream(path, std::ios::binary) << bytes;
  };
  // One pixel wider than the largest texture. The file is otherwise a proper PNG, one row high
  // with four bytes a pixel, so its size is what must get it refused.
  const uint32_t side = loom::gpu::kMaxTextureSide + 1;
  const std::vector<uint8_t> png = tools::PngFileBytes(side, 1, std::vector<uint8_t>(side * 4));
  const std::string wide(png.begin(), png.end());
  // Six bytes are one stereo frame of 24-bit samples, so this is one second at 44100 Hz.
  const std::vector<uint8_t> samples(44100 * 6, 0x11);
  const auto Text = [](const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  // damage runs on a fresh copy before the load. packSongs stays empty where group 4 is expected
  // to be gone, and an empty warned means that no warning may appear.
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::vector<int32_t> groups;
    std::vector<std::string> packSongs;  // group 4's songs, when it loads
    std::string warned;                  // in the one warning, beside the item's name
  };
  // The cases fall into two kinds. Without usable definitions, picture or string file the whole
  // item is lost and groups is {0, 2}. When one song's chart, track or music is at fault, group 4
  // stays and holds the other song.
  const std::vector<Case> cases = {
      {"no song definitions", [&] { fs::remove(item / "Songs.ini"); }, {0, 2}, {}, "Songs.ini"},
      {"a folder for the picture",
       [&] {
         // The name still exists, so a check for existence alone would pass; reading it as a
         // picture is what has to fail.
         fs::remove(item / picture);
         fs::create_directory(item / picture);
       },
       {0, 2},
       {},
       "group picture"},
      {"a picture that is not one",
       [&] { write(item / picture, "not a picture"); },
       {0, 2},
       {},
       "group picture"},
      {"a picture too large", [&] { write(item / picture, wide); }, {0, 2}, {}, "group picture"},
      {"no string file", [&] { fs::remove(item / "English_4.ini"); }, {0, 2}, {}, "English_4.ini"},
      {"a song without a chart",
       [&] { fs::remove(item / "tide_clock_hard.txt"); },
       {0, 2, 4},
       {"harbour_lights.wav"},
       "song tide_clock.wav is left out"},
      {"a song without a track",
       [&] { fs::remove(item / "tide_clock_target_alt2.txt"); },
       {0, 2, 4},
       {"harbour_lights.wav"},
       "song tide_clock.wav is left out"},
      {"a song whose music is damaged",
       [&] { write(item / "harbour_lights.wav", "not a wave file"); },
       {0, 2, 4},
       {"tide_clock.wav"},
       "song harbour_lights.wav is left out"},
      // A file that opens, but not as a song: the warning says what it is.
      {"a song whose music is 24-bit",
       [&] {
         // Format tag 1 is plain PCM, so the header itself reads well and the sample size is the
         // reason for the refusal.
         write(item / "harbour_lights.wav", Text(tools::WriteWaveOfForm(1, 2, 44100, 24, samples)));
       },
       {0, 2, 4},
       {"tide_clock.wav"},
       "(Song file failed to open: 24-bit PCM; a song's PCM is 16-bit); song harbour_lights.wav"},
      {"a song whose music is Ogg",
       [&] { write(item / "harbour_lights.wav", std::string("OggS\0\x02", 6) + "vorbis"); },
       {0, 2, 4},
       {"tide_clock.wav"},
       "(Song file failed to open: it does not read as a RIFF/WAVE file"},
      // The extensible header around 16-bit PCM is plain PCM.
      {"a song whose music has the extensible header",
       [&] {
         // 0xFFFE is the WAVE tag of the extensible header. At 16 bits the same bytes are frames
         // of four bytes, 66150 of them.
         write(item / "harbour_lights.wav",
               Text(tools::WriteWaveOfForm(0xFFFE, 2, 44100, 16, samples)));
       },
       {0, 2, 4},
       {"harbour_lights.wav", "tide_clock.wav"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // fs::copy with just the recursive option fails on a file that already exists, so the previous
    // case's items are cleared first, along with its damage.
    fs::remove_all(Items());
    fs::copy(fs::path(FWK_GAMEDATA_DIR) / "content", temp_.path(), fs::copy_options::recursive);
    c.damage();
    fwk::test::CategoryCapture game("game");
    LoadSongCatalogue(Catalogue());
    EXPECT_EQ(GroupIds(), c.groups);
    // The song list can be checked only where group 4 loaded; whether it should have is settled by
    // the comparison of ids above.
    if (const SongGroup* pack = Catalogue().FindGroup(4)) {
      std::vector<std::string> songs;
      for (const Song* song = pack->firstSong; song != nullptr; song = song->next) {
        songs.push_back(song->baseName);
      }
      EXPECT_EQ(songs, c.packSongs);
    }
    const std::vector<std::string> warnings = GameWarnings(game);
    // Both ways out of this loop body empty the catalogue, so the next case starts without groups.
    if (c.warned.empty()) {
      EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
      while (SongGroup* group = Catalogue().GetGroup(0)) Catalogue().RemoveGroup(group->id);
      continue;
    }
    // Exactly one warning: a damaged item must not set off a chain of further complaints.
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find("Song pack item GlimmersetA: "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.warned), std::string::npos) << warnings[0];
    while (SongGroup* group = Catalogue().GetGroup(0)) Catalogue().RemoveGroup(group->id);
  }
}

TEST_F(SongPackTest, StaleGroupsAreThoseOfNoListedItem) {
  LoadSongCatalogue(Catalogue());
  // Copied by value, because the second call below removes the very group that this data comes
  // from.
  const loom::content::ContentData kept = *Catalogue().FindGroup(4)->content;
  // The list names just group 4's item, so group 2 is stale and goes. The disc's group is no
  // content group and needs no listing.
  Catalogue().RemoveStaleContentGroups(&kept, 1);
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0, 4}));
  loom::content::ContentData renamed = kept;
  // A single changed letter in the display name makes this a different item, so group 4 goes as
  // well.
  renamed.displayName[0] = u'X';
  Catalogue().RemoveStaleContentGroups(&renamed, 1);
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0}));
}

// A listed item keeps its group only when it is the same item: device, content type, display
// name and file name alike; an item differing in any one of them leaves the group stale.
TEST_F(SongPackTest, AListedItemKeepsItsGroupOnlyWhenEveryFieldMatches) {
  const struct {
    const char* what;
    void (*change)(loom::content::ContentData&);
  } cases[] = {
      {"another device", [](loom::content::ContentData& d) { d.deviceId += 1; }},
      {"another content type", [](loom::content::ContentData& d) { d.contentType += 1; }},
      {"another display name", [](loom::content::ContentData& d) { d.displayName[0] = u'X'; }},
      {"another file name", [](loom::content::ContentData& d) { d.fileName[0] = 'X'; }},
  };
  for (const auto& c : cases) {
    while (SongGroup* group = Catalogue().GetGroup(0)) Catalogue().RemoveGroup(group->id);
    // The previous case left just the disc's group, so the catalogue is loaded anew to bring group
    // 4 back.
    LoadSongCatalogue(Catalogue());
    loom::content::ContentData listed = *Catalogue().FindGroup(4)->content;
    c.change(listed);
    // Group 2 goes in each case because its item is not listed at all; group 4 is the one the
    // changed field decides.
    Catalogue().RemoveStaleContentGroups(&listed, 1);
    EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0})) << c.what;
  }
}

// The frame tick reads the whole catalogue under the lock while the job thread refreshes it:
// between two ticks the song-pack groups may be gone or back, within one the catalogue holds
// together.
TEST_F(SongPackTest, RefreshesNeverChangeTheCatalogueUnderAReader) {
  LoadSongCatalogue(Catalogue());
  std::atomic<bool> done{false};
  std::thread refresher([&] {
    for (int k = 0; k < 12; ++k) LoadDownloadableContent(Catalogue());
    done.store(true);
  });
  int ticks = 0;
  // The second condition guarantees one pass even if the refresher finishes before this loop
  // begins.
  while (!done.load() || ticks == 0) {
    loom::kernel::CriticalSection& lock = CatalogueLock();
    // The lock is held for the whole walk, not for each lookup, since a refresh in between could
    // delete the groups and songs the pointers lead to.
    lock.Enter();
    const SongCatalogue& catalogue = Catalogue();
    // A refresh touches just the downloadable groups, so the disc's group has to be there in every
    // tick.
    EXPECT_NE(catalogue.FindGroup(0), nullptr);
    uint32_t chained = 0;
    catalogue.groups.ForEach([&](const SongGroup* group) {
      for (const Song* song = group->firstSong; song != nullptr; song = song->next) {
        EXPECT_EQ(song->group, group);
        // Finding the same object by name relies on base names being unique in the built data.
        EXPECT_EQ(catalogue.FindByName(song->baseName), song);
        ++chained;
      }
      for (const SongParameterSet* set = group->firstParameterSet; set != nullptr;
           set = set->next) {
        EXPECT_EQ(set->group, group);
      }
    });
    // Equal counts show that the table holds no song that is missing from its group's chain, as a
    // half-finished removal would leave.
    EXPECT_EQ(chained, catalogue.songs.size());
    lock.Leave();
    ++ticks;
  }
  // The thread has to end before the fixture's destructor takes the catalogue apart.
  refresher.join();
  EXPECT_GT(ticks, 0);
}

TEST(ContentChangedTest, TheFlagIsSetOnlyInAScriptTable) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  OnContentChanged(true);  // no script state: nothing to set, nothing happens
  lua_State* state = luaL_newstate();
  Scripts().AdoptState(state);
  // The stack height is compared after each call, because OnContentChanged must leave the stack as
  // it found it on the early exits too.
  const int top = lua_gettop(state);
  OnContentChanged(true);  // no such global
  EXPECT_EQ(lua_gettop(state), top);
  // lua_setfield pops the value it stores, so this setup leaves the height at top.
  lua_pushinteger(state, 5);
  lua_setfield(state, LUA_GLOBALSINDEX, md.kContentChangedTable.c_str());
  OnContentChanged(true);  // not a table
  EXPECT_EQ(lua_gettop(state), top);
  lua_newtable(state);
  lua_setfield(state, LUA_GLOBALSINDEX, md.kContentChangedTable.c_str());
  OnContentChanged(true);
  EXPECT_EQ(lua_gettop(state), top);
  lua_getfield(state, LUA_GLOBALSINDEX, md.kContentChangedTable.c_str());
  lua_getfield(state, -1, md.kContentChangedField.c_str());
  // lua_toboolean is true for anything but nil and false, so the type is checked separately.
  EXPECT_TRUE(lua_isboolean(state, -1));
  EXPECT_TRUE(lua_toboolean(state, -1));
  lua_settop(state, top);
  // The script system lets go of the state before it is closed, so it never holds a pointer to a
  // closed one. The test made the state and closes it itself.
  Scripts().AdoptState(nullptr);
  lua_close(state);
}

// The flag is set from the frame's notification poll, outside the screens' update, while a
// content scan on its job thread may hold the UI lock to load texts into the same script state.
TEST(ContentChangedTest, TheFlagWaitsForTheUILock) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  lua_State* state = luaL_newstate();
  Scripts().AdoptState(state);
  lua_newtable(state);
  lua_setfield(state, LUA_GLOBALSINDEX, md.kContentChangedTable.c_str());
  UILock().Enter();  // as the scan holds it
  // The call needs a thread of its own: this one holds the lock, and the point is that another
  // thread has to wait for it.
  std::future<void> poll = std::async(std::launch::async, [] { OnContentChanged(true); });
  // A call that ignored the lock would be finished long before 300 ms, so a timeout means that it
  // is still waiting.
  EXPECT_EQ(poll.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the state was written while another thread held the UI lock";
  // Reading the state here is allowed because this thread holds the lock.
  lua_getfield(state, LUA_GLOBALSINDEX, md.kContentChangedTable.c_str());
  lua_getfield(state, -1, md.kContentChangedField.c_str());
  EXPECT_TRUE(lua_isnil(state, -1));
  // Both values are popped before the lock is released, so the waiting thread finds a clean stack.
  lua_pop(state, 2);
  // Must come before get, which would otherwise wait forever for a thread that is itself waiting
  // for this lock.
  UILock().Leave();
  // Once get returns the other thread is done with the state, so the reads below need no lock.
  poll.get();
  lua_getfield(state, LUA_GLOBALSINDEX, md.kContentChangedTable.c_str());
  lua_getfield(state, -1, md.kContentChangedField.c_str());
  EXPECT_TRUE(lua_toboolean(state, -1));
  lua_pop(state, 2);
  Scripts().AdoptState(nullptr);
  lua_close(state);
}

}  // namespace
}  // namespace game
