// The real executable started where it meets its system, one short run a row (edge_start.h):
// signals at moments of its start-up, frame loop and saves; standard streams that take nothing;
// tight limits; special files, folders and links in place of its files; odd drivers, locales and
// working folders; song-pack music of odd shapes. Each row says what the game must do there.
#include "tests/project/app/edge_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;

// The song pack of the built data, in the user data, with its two items.
constexpr char kPack[] = "userdata/0000000000000000/4E4D2017/00000002";
constexpr char kProfile[] = "userdata/4E4D2017/profile/User/63E83FFF";

fs::path PackItem(const EdgeFolders& at, const char* item) { return at.resources / kPack / item; }

void CopySongPack(const EdgeFolders& at) {
  fs::create_directories(at.userData);
  fs::copy(fs::path(FWK_GAMEDATA_DIR) / "content", at.userData, fs::copy_options::recursive);
}

void MakeFifo(const fs::path& path) {
  fs::remove(path);
  fs::create_directories(path.parent_path());
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// A PCM WAV file of `frames` silent frames whose header gives these fields as they are, however
// little they agree with each other or with the data.
struct WavFields {
  uint16_t channels = 2;
  uint32_t rate = 48000;
  uint16_t bits = 16;
  uint32_t fmtSize = 16;  // the format chunk's stated size
};

void WriteWav(const fs::path& path, const WavFields& fields, uint32_t frames) {
  std::string bytes;
  const auto le = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  const uint32_t block = fields.channels * (fields.bits / 8u);
  const uint32_t data = block * frames;
  bytes += "RIFF";
  le(36 + data, 4);
  bytes += "WAVEfmt ";
  le(fields.fmtSize, 4);
  le(1, 2);
  le(fields.channels, 2);
  le(fields.rate, 4);
  le(fields.rate * block, 4);
  le(block, 2);
  le(fields.bits, 2);
  bytes += "data";
  le(data, 4);
  bytes.append(data, fields.bits == 8 ? '\x80' : '\0');
  fs::remove(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

// From the title to the main menu, where player one's profile has been loaded.
constexpr char kToTheMainMenu[] =
    "budget 400\n"
    "wait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\nidle 5\nquit\n";

// The Profile screen's Save, then a wait the row's signal cuts short.
#define FWK_TO_THE_PROFILE_SAVE                                             \
  "wait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\n"      \
  "press DOWN\npress DOWN\npress DOWN\npress A\nwait Profile\\Select.lua\n" \
  "press DOWN\npress DOWN\npress DOWN\npress A\nwait Popups\\Save.lua\n"
constexpr char kSaveOnTheProfileScreen[] =
    "budget 900\n" FWK_TO_THE_PROFILE_SAVE "idle 200\nquit\n";
// The same Save, and back on the Profile screen once the popup has gone.
constexpr char kSaveOnTheProfileScreenAndBack[] =
    "budget 600\n" FWK_TO_THE_PROFILE_SAVE "idle 20\npress A\nwait Profile\\Select.lua\nquit\n";
#undef FWK_TO_THE_PROFILE_SAVE

// The one-player game's sixth song, the song pack's last (after the disc's three and the pack's
// others), played without a press to its results.
constexpr char kPlayThePacksLastSong[] =
    "budget 1500\n"
    "wait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\npress A\n"
    "wait Main\\SpChooseGameType.lua\npress A\nwait Main\\ChooseSong.lua\n"
    "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress A\n"
    "wait Ingame\\GetReady.lua\nwait Ingame\\Results.lua\nquit\n";

const EdgeStart kEdgeStarts[] = {
    // SDL turns SIGINT and SIGTERM into a quit, which the start-up takes at its next frame: the
    // run ends as a normal end does, the statistics database closed with its log written in.
    {
        .name = "InterruptAsTheStatisticsOpen",
        .signal = {.number = SIGINT, .whenPath = "userdata/4E4D2017/online.sqlite3"},
        .logHas = {"Quit requested by the system", "Title terminated"},
        .logLacks = {"has presented 20 frames"},
        .absent = {"userdata/4E4D2017/online.sqlite3-wal", "userdata/4E4D2017/online.sqlite3-shm"},
    },
    // A quit while the save is being written (its temporary file there) waits for the save: a
    // save folder in place of the profile's file is set aside, and the new profile written.
    {
        .name = "TerminateMidSaveOverAFolder",
        .prepare =
            [](const EdgeFolders& at) {
              fs::create_directories(at.resources / kProfile / "inside");
            },
        .signal = {.number = SIGTERM, .whenPath = "userdata/4E4D2017/profile/User/63E83FFF.tmp"},
        .walk = kSaveOnTheProfileScreen,
        .logHas = {"<userdata>/4E4D2017/profile/User/63E83FFF (unreadable in this run) is kept as "
                   "<userdata>/4E4D2017/profile/User/63E83FFF.bad",
                   "Profile of player 0 (user 0) saved", "Quit requested by the system"},
        .written = {kProfile},
    },
    // Stopped from the terminal and continued, the frame loop goes on where it was.
    {
        .name = "StoppedAndContinued",
        .signal = {.number = SIGTSTP, .afterLine = "Frame loop started", .then = SIGCONT},
        .frames = 30,
        .logHas = {"The frame loop has presented 30 frames"},
    },
    // Standard output on a device that takes no byte and standard error open for reading only:
    // every console write fails, and the run and its log file go on.
    {
        .name = "StreamsThatTakeNothing",
        .output = EdgeOutput::kFullDevice,
        .error = EdgeOutput::kReadOnly,
        .logHas = {"The frame loop has presented 20 frames"},
    },
    // Twenty descriptors and a quarter of a megabyte of stack (also each thread's default).
    {
        .name = "TightLimits",
        .limits = {{RLIMIT_NOFILE, 20}, {RLIMIT_STACK, 256 * 1024}},
        .logHas = {"The frame loop has presented 20 frames"},
    },
    // FIFOs in place of every file the game reads from outside its data: each is refused by
    // name without being opened (an open would wait for a writer for ever), and stays.
    {
        .name = "FifosInPlaceOfFiles",
        .prepare =
            [](const EdgeFolders& at) {
              CopySongPack(at);
              for (const fs::path& fifo :
                   {at.resources / "flarewick.toml", at.resources / "userdata-location.txt",
                    at.userData / "4E4D2017" / "online.sqlite3.waiting", at.resources / kProfile,
                    PackItem(at, "GlimmersetA") / "tide_clock.wav",
                    PackItem(at, "GlimmersetB") / "Songs.ini"}) {
                MakeFifo(fifo);
              }
            },
        .walk = kToTheMainMenu,
        .logHas = {"<resources>/flarewick.toml not read: not a regular file",
                   "<resources>/userdata-location.txt: not a regular file",
                   "<userdata>/4E4D2017/online.sqlite3.waiting: not a regular file",
                   "<userdata>/4E4D2017/profile/User/63E83FFF cannot be read",
                   "songpack:\\tide_clock.wav cannot be read; song tide_clock.wav is left out",
                   "Song pack item GlimmersetB: the song definitions songpack:\\Songs.ini cannot "
                   "be read; the item is not loaded",
                   "menu rows: Play"},
        .intact = {"flarewick.toml", "userdata-location.txt",
                   "userdata/4E4D2017/online.sqlite3.waiting", kProfile},
    },
    // Pack music whose header does not describe music the voice plays (no data, 8-bit samples,
    // a format chunk claiming four gigabytes) is left out by name; the disc's songs stay.
    {
        .name = "PackMusicOfOddShapes",
        .prepare =
            [](const EdgeFolders& at) {
              CopySongPack(at);
              const fs::path a = PackItem(at, "GlimmersetA");
              fs::resize_file(a / "tide_clock.wav", 0);
              WriteWav(a / "harbour_lights.wav", {.bits = 8}, 48000 * 15);
              WriteWav(PackItem(at, "GlimmersetB") / "copper_kite.wav", {.fmtSize = 0xFFFFFFF0u},
                       48000 * 15);
            },
        .logHas = {"song tide_clock.wav is left out", "song harbour_lights.wav is left out",
                   "song copper_kite.wav is left out", "song catalogue: 3 groups, 3 songs",
                   "The frame loop has presented 20 frames"},
    },
    // Links left at the names of the files the game makes in the user data (its README, the
    // storage device's probe at a save) leading to the player's files outside, and one at the
    // lock's name and at the statistics database's leading to nothing outside: each file is made
    // fresh in the folder (the lock held there), the database is refused (the boards kept in
    // memory), the save is kept, and nothing outside is written or made.
    {
        .name = "LinksAtTheNamesOfItsOwnFiles",
        .prepare =
            [](const EdgeFolders& at) {
              fs::create_directories(at.userData);
              for (const char* name : {"README - SAVE AND DLC LOCATIONS.txt", ".device-probe"}) {
                const fs::path notes = at.outside / "home" / (std::string("notes") + name);
                std::ofstream(notes) << "the player's own notes\n";
                fs::create_symlink(notes, at.userData / name);
              }
              fs::create_symlink(at.outside / "home" / "lock", at.userData / "flarewick.lock");
              // SQLite would make the boards where a link at the database's name leads.
              fs::create_directories(at.userData / "4E4D2017");
              fs::create_symlink(at.outside / "home" / "boards",
                                 at.userData / "4E4D2017" / "online.sqlite3");
            },
        .walk = kSaveOnTheProfileScreenAndBack,
        .logHas = {"Profile of player 0 (user 0) saved",
                   "it or a file beside it is a link leading out of the user data (C0000022)"},
        .logLacks = {"cannot take saves", "cannot be locked"},
        .written = {"userdata/README - SAVE AND DLC LOCATIONS.txt", "userdata/flarewick.lock",
                    kProfile},
        .absent = {"userdata/.device-probe"},
    },
    // Files from outside the game data far larger than any the game writes or a pack holds
    // (sparse: 64 MiB, a group picture 300 MiB): each is refused by its size before it is read,
    // where a file of gigabytes would hold the start for minutes; none is changed.
    {
        .name = "OversizedFilesFromOutside",
        .prepare =
            [](const EdgeFolders& at) {
              CopySongPack(at);
              for (const fs::path& file : {at.resources / "userdata-location.txt",
                                           at.userData / "achievements" / "4E4D2017.toml",
                                           PackItem(at, "GlimmersetA") / "Songs.ini"}) {
                fs::create_directories(file.parent_path());
                std::ofstream(file).flush();
                fs::resize_file(file, 64u << 20);
              }
              // Above what the largest picture a texture takes (8192 a side) can come to.
              fs::resize_file(PackItem(at, "GlimmersetB") / "group_picture_256x128.png",
                              300u << 20);
            },
        .logHas =
            {"the save folder's location is not read: <resources>/userdata-location.txt: "
             "larger than 65536 bytes",
             "Achievement store <userdata>/achievements/4E4D2017.toml is damaged (larger "
             "than 4194304 bytes)",
             "Song pack item GlimmersetA: the song definitions songpack:\\Songs.ini is larger "
             "than 4194304 bytes; the item is not loaded",
             "group_picture_256x128.png: larger than 303038464 bytes",
             "Song pack item GlimmersetB: the group picture songpack:\\group_picture_256x128.png "
             "cannot be loaded",
             "The frame loop has presented 20 frames"},
        .intact = {"userdata-location.txt", "userdata/achievements/4E4D2017.toml"},
    },
    // Pack music cut short half a second in (its data chunk claiming far more than the file
    // holds) plays to where it ends: the song reaches its results, which keep nothing, as
    // nothing was left to hit.
    {
        .name = "PackMusicCutShortPlaysToItsEnd",
        .prepare =
            [](const EdgeFolders& at) {
              CopySongPack(at);
              for (const fs::path& music : {PackItem(at, "GlimmersetA") / "tide_clock.wav",
                                            PackItem(at, "GlimmersetA") / "harbour_lights.wav",
                                            PackItem(at, "GlimmersetB") / "copper_kite.wav"}) {
                fs::resize_file(music, 44 + 48000 * 4 / 2);
              }
            },
        .walk = kPlayThePacksLastSong,
        .logHas = {"had nothing to hit: nothing is kept", "Ingame\\Results.lua runs",
                   "ui_walk finished"},
    },
    // No home folder, an audio driver that does not exist (on the wall clock, where the game
    // opens the device), a German locale, a far time zone and a working folder whose long name
    // is not UTF-8: the game goes on without sound, and the log says so.
    {
        .name = "AStrangeEnvironment",
        .environment = {{"HOME", nullptr},
                        {"SDL_AUDIODRIVER", "bogus"},
                        {"LC_ALL", "de_DE.UTF-8"},
                        {"LANG", "de_DE.UTF-8"},
                        {"TZ", "Pacific/Kiritimati"}},
        .workingFolder = "cwd/\xff\xfe" + std::string(200, 'a') + "/" + std::string(200, '\xe9') +
                         "/" + std::string(200, 'b'),
        .arguments = {"--fixed_frame_rate=0"},
        .logHas = {"Audio output unavailable", "running without sound",
                   "The frame loop has presented 20 frames"},
    },
    // The user data a file and the settings file a link to nothing outside the portable folder:
    // nothing is saved, which the log says once, and neither is touched.
    {
        .name = "UserDataAFileAndSettingsALinkToNothing",
        .prepare =
            [](const EdgeFolders& at) {
              std::ofstream(at.userData) << "the player's own file\n";
              fs::create_symlink(at.outside / "settings.toml", at.resources / "flarewick.toml");
            },
        .logHas = {"cannot create the user data folder <userdata>: Not a directory; nothing will "
                   "be saved this run",
                   "The frame loop has presented 20 frames"},
        .intact = {"userdata", "flarewick.toml"},
    },
};

class FlarewickEdgeStart : public ::testing::TestWithParam<EdgeStart> {};

TEST_P(FlarewickEdgeStart, EndsAsItShould) {
  test::TempFolder folder;
  RunEdgeStart(GetParam(), folder.path());
}

INSTANTIATE_TEST_SUITE_P(Edges, FlarewickEdgeStart, ::testing::ValuesIn(kEdgeStarts),
                         [](const ::testing::TestParamInfo<EdgeStart>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fwk
