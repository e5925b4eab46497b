// make_gamedata: builds the synthetic game data folder that the tests and `scripts/run.sh` use in
// place of the game's own data, or one module in a chosen storage form for the loader's tests.
//
//   make_gamedata --out <dir> [--storage none|basic|normal] [--scripts <compiled script dir>]
//       <dir>/assets/default.xex            the synthetic game module, stored uncompressed
//                                           unless --storage names basic or normal (LZX)
//                                           compression, with the screen scripts of the
//                                           folder --scripts names (by default the ones the
//                                           build compiled)
//       <dir>/assets/UI/Text/<language>.ini the five string tables
//       <dir>/assets/Fireworks/...          the firework presets and the colour table, under the
//                                           names the module's data gives them
//       <dir>/assets/Sounds/...             the 85 sound effects
//       <dir>/assets/Shaders/...            the file shaders and the renderer's effect
//       <dir>/assets/Scene/..., Media/...   the static scene, its bundle, the loader textures
//       <dir>/assets/Songs/..., <dir>/content/...  every synthetic song's music, charts and
//                                           camera and launch-site tracks
//   make_gamedata --module <file> [--storage none|basic|normal] [--key <32 hex digits>]
//   make_gamedata --archive <file> --scripts <compiled script dir>   (the module's script archive)
//       one synthetic module; with a key its image is encrypted with that key
//
// Every file is written to a temporary name and renamed into place, so an interrupted build never
// leaves a torn file that a later build takes as current.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "game/foundation/crt.h"
#include "game/foundation/firework_preset.h"
#include "game/module_data.h"
#include "game/port/served_pages.h"
#include "game/port/text_ids.h"
#include "game/render/shader_files.h"
#include "game/script/chunk_converter.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_host_programs.h"
#include "runtime/gpu/shader_container.h"
#include "runtime/image/image_file.h"
#include "runtime/xex/xex_module.h"
#include "tools/common/font_builder.h"
#include "tools/common/render_data.h"
#include "tools/common/scene_writer.h"
#include "tools/common/script_archive_writer.h"
#include "tools/common/synthetic_audio.h"
#include "tools/common/synthetic_charts.h"
#include "tools/common/synthetic_module.h"
#include "tools/common/synthetic_songs.h"
#include "tools/common/text_files.h"
#include "tools/make_gamedata/song_data.h"
#include "tools/make_gamedata/ui_pictures.h"

namespace {

namespace fs = std::filesystem;

bool WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()))) {
      std::fprintf(stderr, "make_gamedata: cannot write %s\n", temporary.string().c_str());
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    std::fprintf(stderr, "make_gamedata: cannot rename %s: %s\n", temporary.string().c_str(),
                 ec.message().c_str());
    return false;
  }
  return true;
}

// A string table: the UTF-16 little-endian byte-order mark, then one "key = value" line per entry,
// each ended by CR LF. The keys are the same in every language, in the same order, so that a text
// id means the same text everywhere; the values differ, so that a test reading the wrong language
// sees it. The game's table holds 285 entries, after which the port appends its own; the lines the
// screens and the options rows name by id sit at their ids, the rest are numbered fillers.
struct LanguageFile {
  const char* fileName;
  const char16_t* fillerWord;
  std::vector<std::u16string> values;
};
constexpr size_t kGameTextCount = 285;
// The sixth is a paragraph long enough to wrap. Some sit where the game and the port look for a
// text by its id: 1 is the value of the options pages' one-choice action rows, 29 and 31 are the
// two rows of the Visualiser's menu (the port adds Select Music between them), and 32 follows
// Resume as in the game's own pause menu. The game-type screen names each session type by its
// own line: one player, the endless one-player game, two players and the two Visualisers.
constexpr const char16_t* kStringKeys[] = {u"IDS_PLAY",
                                           u"IDS_SELECT",
                                           u"IDS_VISUALISER",
                                           u"IDS_ONE_PLAYER",
                                           u"IDS_RETURN_TO_ARCADE",
                                           u"IDS_ATTRACT_TEXT",
                                           u"IDS_ENDLESS_PLAY",
                                           u"IDS_CREDITS",
                                           u"IDS_HELP_N_OPTIONS",
                                           u"IDS_HOW_TO_PLAY",
                                           u"IDS_CONTROLS",
                                           u"IDS_A_SELECT",
                                           u"IDS_B_BACK",
                                           u"IDS_A_SAVE",
                                           u"IDS_B_CANCEL",
                                           u"IDS_LEADERBOARDS",
                                           u"IDS_PROFILE",
                                           u"IDS_TWO_PLAYERS",
                                           u"IDS_LOAD",
                                           u"IDS_SAVE",
                                           u"IDS_SAVING",
                                           u"IDS_NEW_PROFILE",
                                           u"IDS_PLAYER_ONE",
                                           u"IDS_PLAYER_TWO",
                                           u"IDS_HOW_TO_PLAY_TEXT",
                                           u"IDS_CONTROLS_TEXT",
                                           u"IDS_LABELS_NONE",
                                           u"IDS_LABELS_ARROWS",
                                           u"IDS_LABELS_LETTERS",
                                           u"IDS_QUIT",
                                           u"IDS_OPTIONS",
                                           u"IDS_RESUME",
                                           u"IDS_RESTART",
                                           u"IDS_DOWNLOADABLE_CONTENT",
                                           u"IDS_DOWNLOADABLE_CONTENT_INFO",
                                           u"IDS_RESULTS",
                                           u"IDS_GRADE",
                                           u"IDS_SCORE",
                                           u"IDS_HITS",
                                           u"IDS_NEW_BEST",
                                           u"IDS_PLAYER_ONE_WINS",
                                           u"IDS_PLAYER_TWO_WINS",
                                           u"IDS_DRAW"};
// Entries at the ids the game and the port name (game/port/text_ids.h): the title's prompt,
// which the port swaps for its any-key line without a gamepad, "off" and "on" (the rows pair 221
// with 1 and 74 with 0), the prompt-label row's title, the anchor the port's rows go below and the
// Visualiser's music prompt. Ids 280 to 284 but 282 (a controller prompt's), which no code names,
// hold the unsteered Visualiser's name, the saving popup's two failures and the two-player game's
// refusal; 274 and 275, which no code names either, the leaderboard's column names.
struct PlacedText {
  size_t id;
  const char16_t* key;
};
constexpr PlacedText kPlacedKeys[] = {{game::text_ids::kTitlePrompt, u"IDS_PRESS_START"},
                                      {game::text_ids::kOff, u"IDS_OFF"},
                                      {game::text_ids::kButtonLabels, u"IDS_BUTTON_LABELS"},
                                      {game::text_ids::kOn, u"IDS_ON"},
                                      {game::text_ids::kVibration, u"IDS_VIBRATION"},
                                      {game::text_ids::kMusicPrompt, u"IDS_CHOOSE_J_TRACK"},
                                      {280, u"IDS_VISUALISER_SHOW"},
                                      {281, u"IDS_SAVE_FAILED"},
                                      {283, u"IDS_NO_STORAGE_DEVICE"},
                                      {284, u"IDS_NOT_ENOUGH_USERS"},
                                      {274, u"IDS_RANK"},
                                      {275, u"IDS_PLAYER"}};

// The Visualiser's line for a chosen music file it cannot play, at an id neither the game nor the
// port names (and no controller prompt's), in each language.
constexpr size_t kMusicRefusedId = 279;
constexpr const char16_t* kMusicRefusedKey = u"IDS_MUSIC_NOT_PLAYABLE";
constexpr std::pair<const char*, const char16_t*> kMusicRefusedTexts[] = {
    {"English.ini", u"A chosen music file cannot be played and is skipped."},
    {"French.ini", u"Un fichier de musique choisi ne peut pas \u00EAtre lu et est ignor\u00E9."},
    {"german.ini",
     u"Eine gew\u00E4hlte Musikdatei ist nicht abspielbar und wird \u00FCbersprungen."},
    {"Italian.ini", u"Un file musicale scelto non pu\u00F2 essere riprodotto e viene saltato."},
    {"spanish.ini", u"Un archivo de m\u00FAsica elegido no se puede reproducir y se omite."},
};

// The options page's volume rows, at ids neither the game nor the port names (and no controller
// prompt's): their titles in each language, then the steps they show, 0 to 10, alike in all.
constexpr size_t kSoundVolumeId = 224;
constexpr size_t kMusicVolumeId = 225;
constexpr size_t kFirstVolumeStepId = 226;
constexpr size_t kVolumeSteps = 11;
struct VolumeTitles {
  const char* fileName;
  const char16_t* sound;
  const char16_t* music;
};
constexpr VolumeTitles kVolumeTitles[] = {
    {"English.ini", u"Sound Volume", u"Music Volume"},
    {"French.ini", u"Volume des sons", u"Volume de la musique"},
    {"german.ini", u"Lautst\u00E4rke der Kl\u00E4nge", u"Lautst\u00E4rke der Musik"},
    {"Italian.ini", u"Volume dei suoni", u"Volume della musica"},
    {"spanish.ini", u"Volumen de sonido", u"Volumen de la m\u00FAsica"},
};

// Lines of the game's own at ids neither the game's code nor the port names: the results' line
// for a failed song, the Visualiser's welcome (in English the console's wording, which the port
// rewrites for the desktop) and the game types' own lines, in each language (the file order
// above).
struct ScreenLine {
  size_t id;
  const char16_t* key;
  std::array<const char16_t*, 5> texts;
};
constexpr ScreenLine kScreenLines[] = {
    {262,
     u"IDS_SONG_FAILED",
     {u"Song failed", u"Chanson rat\u00E9e", u"Song nicht geschafft", u"Canzone fallita",
      u"Canci\u00F3n fallida"}},
    {263,
     u"IDS_VISUALISER_INFO",
     {u"Welcome to the Flarewick Visualiser.  Press the ~~{J}~~ button to select music tracks to "
      u"play to a spectacular firework show.",
      u"Bienvenue dans le Visualiseur Flarewick.  Choisissez Select Music ici ou dans le menu de "
      u"pause pour jouer les fichiers de musique de votre PC sur un feu d'artifice.",
      u"Willkommen im Flarewick-Visualiser.  W\u00E4hlen Sie hier oder im Pausenmen\u00FC Select "
      u"Music, um Musikdateien Ihres PCs zu einem Feuerwerk zu spielen.",
      u"Benvenuto nel Visualizzatore di Flarewick.  Scegli Select Music qui o nel menu di pausa "
      u"per suonare i file musicali del PC con uno spettacolo pirotecnico.",
      u"Bienvenido al Visualizador de Flarewick.  Elige Select Music aqu\u00ED o en el men\u00FA "
      u"de pausa para reproducir la m\u00FAsica de tu PC con fuegos artificiales."}},
    {264,
     u"IDS_ONE_PLAYER_INFO",
     {u"Light the sky song by song and chase the best grade.",
      u"Illuminez le ciel chanson apr\u00E8s chanson et visez la meilleure note.",
      u"Erleuchten Sie den Himmel Song f\u00FCr Song und holen Sie die beste Note.",
      u"Illumina il cielo canzone dopo canzone e punta al voto migliore.",
      u"Ilumina el cielo canci\u00F3n a canci\u00F3n y busca la mejor nota."}},
    {265,
     u"IDS_ENDLESS_PLAY_INFO",
     {u"The song plays on and on for as long as your meter holds.",
      u"La chanson continue tant que votre jauge tient.",
      u"Der Song l\u00E4uft weiter, solange Ihre Leiste h\u00E4lt.",
      u"La canzone continua finch\u00E9 la tua barra regge.",
      u"La canci\u00F3n sigue mientras tu medidor aguante."}},
    {266,
     u"IDS_MULTI_PLAYER_INFO",
     {u"Play against a friend, side by side.",
      u"Affrontez un ami en local. Branchez deux manettes.",
      u"Treten Sie lokal gegen einen Freund an. Schlie\u00DFen Sie zwei Controller an.",
      u"Sfida un amico in locale. Collega due controller.",
      u"Enfr\u00E9ntate a un amigo en local. Conecta dos mandos."}},
    {267,
     u"IDS_VISUALISER_SHOW_INFO",
     {u"A firework show to the game's own music, with nothing to press.",
      u"Un feu d'artifice sur la musique du jeu, sans rien \u00E0 faire.",
      u"Ein Feuerwerk zur Musik des Spiels, ganz ohne Tasten.",
      u"Uno spettacolo pirotecnico sulla musica del gioco, senza premere nulla.",
      u"Fuegos artificiales con la m\u00FAsica del juego, sin pulsar nada."}},
};

// The achievements' names and the lines saying what earned each, at the ids the port shows them
// by (game/port/text_ids.h), in award order and in each language (the file order above).
struct AchievementText {
  std::array<const char16_t*, 5> names;
  std::array<const char16_t*, 5> lines;
};
constexpr AchievementText kAchievementTexts[] = {
    {{u"Cool Head", u"Sang-froid", u"K\u00FChler Kopf", u"Sangue freddo", u"Cabeza fr\u00EDa"},
     {u"Froze your meter during a song.", u"Vous avez gel\u00E9 votre jauge pendant une chanson.",
      u"Sie haben Ihre Leiste w\u00E4hrend eines Songs eingefroren.",
      u"Hai congelato la barra durante una canzone.",
      u"Congelaste tu medidor durante una canci\u00F3n."}},
    {{u"First Light", u"Premi\u00E8re lueur", u"Erstes Licht", u"Prima luce", u"Primera luz"},
     {u"Earned A+ or better on the first level.",
      u"Vous avez obtenu A+ ou mieux au premier niveau.",
      u"Sie haben auf der ersten Stufe A+ oder besser erreicht.",
      u"Hai ottenuto A+ o meglio al primo livello.",
      u"Lograste A+ o m\u00E1s en el primer nivel."}},
    {{u"Rising Star", u"\u00C9toile montante", u"Aufsteigender Stern", u"Stella nascente",
      u"Estrella en ascenso"},
     {u"Earned A+ or better on the second level.",
      u"Vous avez obtenu A+ ou mieux au deuxi\u00E8me niveau.",
      u"Sie haben auf der zweiten Stufe A+ oder besser erreicht.",
      u"Hai ottenuto A+ o meglio al secondo livello.",
      u"Lograste A+ o m\u00E1s en el segundo nivel."}},
    {{u"Supernova", u"Supernova", u"Supernova", u"Supernova", u"Supernova"},
     {u"Earned A+ or better on the third level.",
      u"Vous avez obtenu A+ ou mieux au troisi\u00E8me niveau.",
      u"Sie haben auf der dritten Stufe A+ oder besser erreicht.",
      u"Hai ottenuto A+ o meglio al terzo livello.",
      u"Lograste A+ o m\u00E1s en el tercer nivel."}},
    {{u"Steady Hand", u"Main s\u00FBre", u"Ruhige Hand", u"Mano ferma", u"Pulso firme"},
     {u"Earned C or better on ten song levels.",
      u"Vous avez obtenu C ou mieux sur dix niveaux de chanson.",
      u"Sie haben in zehn Song-Stufen C oder besser erreicht.",
      u"Hai ottenuto C o meglio in dieci livelli di canzone.",
      u"Lograste C o m\u00E1s en diez niveles de canci\u00F3n."}},
    {{u"Long Fuse", u"Longue m\u00E8che", u"Lange Lunte", u"Miccia lunga", u"Mecha larga"},
     {u"Kept the endless game going for four loops on the second level.",
      u"Vous avez tenu quatre boucles du jeu sans fin au deuxi\u00E8me niveau.",
      u"Sie haben im Endlosspiel auf der zweiten Stufe vier Runden durchgehalten.",
      u"Hai resistito quattro giri del gioco infinito al secondo livello.",
      u"Aguantaste cuatro vueltas del juego sin fin en el segundo nivel."}},
    {{u"Flawless", u"Sans faute", u"Fehlerlos", u"Impeccabile", u"Impecable"},
     {u"Played a whole song without a miss.",
      u"Vous avez jou\u00E9 une chanson enti\u00E8re sans rien manquer.",
      u"Sie haben einen ganzen Song ohne Fehler gespielt.",
      u"Hai suonato una canzone intera senza errori.",
      u"Tocaste una canci\u00F3n entera sin fallar."}},
    {{u"Grand Finale", u"Bouquet final", u"Gro\u00DFes Finale", u"Gran finale", u"Gran final"},
     {u"Lit a song's bonus shell.", u"Vous avez allum\u00E9 la bombe bonus d'une chanson.",
      u"Sie haben die Bonusrakete eines Songs gez\u00FCndet.",
      u"Hai acceso il colpo bonus di una canzone.",
      u"Encendiste el cohete extra de una canci\u00F3n."}},
    {{u"Explorer", u"Explorateur", u"Entdecker", u"Esploratore", u"Explorador"},
     {u"Earned a grade on ten song levels.",
      u"Vous avez obtenu une note sur dix niveaux de chanson.",
      u"Sie haben in zehn Song-Stufen eine Note erhalten.",
      u"Hai ottenuto un voto in dieci livelli di canzone.",
      u"Obtuviste una nota en diez niveles de canci\u00F3n."}},
    {{u"Master of the Sky", u"Ma\u00EEtre du ciel", u"Herr des Himmels", u"Signore del cielo",
      u"Se\u00F1or del cielo"},
     {u"Completed every song of the disc on all three levels.",
      u"Vous avez termin\u00E9 chaque chanson du disque aux trois niveaux.",
      u"Sie haben jeden Song der Disc auf allen drei Stufen geschafft.",
      u"Hai completato ogni canzone del disco in tutti e tre i livelli.",
      u"Completaste cada canci\u00F3n del disco en los tres niveles."}},
    {{u"Endless Night", u"Nuit sans fin", u"Endlose Nacht", u"Notte infinita", u"Noche sin fin"},
     {u"Kept the endless game going for six loops on the third level.",
      u"Vous avez tenu six boucles du jeu sans fin au troisi\u00E8me niveau.",
      u"Sie haben im Endlosspiel auf der dritten Stufe sechs Runden durchgehalten.",
      u"Hai resistito sei giri del gioco infinito al terzo livello.",
      u"Aguantaste seis vueltas del juego sin fin en el tercer nivel."}},
    {{u"Constellation", u"Constellation", u"Sternbild", u"Costellazione", u"Constelaci\u00F3n"},
     {u"Earned A+ or better on ten songs on the second level.",
      u"Vous avez obtenu A+ ou mieux sur dix chansons au deuxi\u00E8me niveau.",
      u"Sie haben zehn Songs auf der zweiten Stufe mit A+ oder besser geschafft.",
      u"Hai ottenuto A+ o meglio in dieci canzoni al secondo livello.",
      u"Lograste A+ o m\u00E1s en diez canciones del segundo nivel."}},
};
static_assert(std::size(kAchievementTexts) == game::text_ids::kAchievementIds.size());

constexpr size_t KeyId(std::u16string_view key) {
  for (size_t i = 0; i < std::size(kStringKeys); ++i) {
    if (kStringKeys[i] == key) return i;
  }
  return kGameTextCount;
}
static_assert(KeyId(u"IDS_SELECT") == game::text_ids::kSelect &&
              KeyId(u"IDS_QUIT") == game::text_ids::kQuit &&
              KeyId(u"IDS_RESUME") == game::text_ids::kResume &&
              KeyId(u"IDS_RESTART") == game::text_ids::kRestart);
// The disc's song titles, in every language as the song names them, from this id on; the song
// pack's come with its groups' own string files. Text 43 is the title's prompt.
constexpr size_t kFirstSongTitleId = 44;
static_assert(std::size(kStringKeys) <= game::text_ids::kTitlePrompt);

std::vector<uint8_t> StringTableBytes(const LanguageFile& language) {
  constexpr size_t kNamed = std::size(kStringKeys);
  std::vector<std::pair<std::u16string, std::u16string>> lines;
  for (size_t i = 0; i < kGameTextCount; ++i) {
    std::string number = std::to_string(i);
    std::u16string digits(number.begin(), number.end());
    // A filler at a controller prompt's id is a prompt too, with the button it names.
    const int32_t id = static_cast<int32_t>(i);
    const std::u16string button = !game::text_ids::IsControllerPrompt(id) ? u""
                                  : game::text_ids::IsBackPrompt(id)      ? u"~~{B}~~ "
                                                                          : u"~~{A}~~ ";
    lines.emplace_back(u"IDS_LINE_" + digits,
                       button + std::u16string(language.fillerWord) + u" " + digits);
  }
  for (size_t i = 0; i < kNamed; ++i) lines[i] = {kStringKeys[i], language.values[i]};
  for (size_t k = 0; k < std::size(kPlacedKeys); ++k) {
    lines[kPlacedKeys[k].id] = {kPlacedKeys[k].key, language.values[kNamed + k]};
  }
  constexpr const char* kFileOrder[] = {"English.ini", "French.ini", "german.ini", "Italian.ini",
                                        "spanish.ini"};
  for (size_t k = 0; k < std::size(kFileOrder); ++k) {
    if (std::string_view(kFileOrder[k]) != language.fileName) continue;
    for (const ScreenLine& line : kScreenLines) lines[line.id] = {line.key, line.texts[k]};
    for (size_t a = 0; a < std::size(kAchievementTexts); ++a) {
      const std::string number = std::to_string(game::text_ids::kAchievementIds[a]);
      const std::u16string key = u"IDS_ACHIEVEMENT_" + std::u16string(number.begin(), number.end());
      const auto id = static_cast<size_t>(
          game::text_ids::AchievementNameId(game::text_ids::kAchievementIds[a]));
      lines[id] = {key, kAchievementTexts[a].names[k]};
      lines[id + 1] = {key + u"_INFO", kAchievementTexts[a].lines[k]};
    }
  }
  for (const auto& [fileName, text] : kMusicRefusedTexts) {
    if (std::string_view(fileName) == language.fileName) {
      lines[kMusicRefusedId] = {kMusicRefusedKey, text};
    }
  }
  for (const VolumeTitles& titles : kVolumeTitles) {
    if (std::string_view(titles.fileName) == language.fileName) {
      lines[kSoundVolumeId] = {u"IDS_SOUND_VOLUME", titles.sound};
      lines[kMusicVolumeId] = {u"IDS_MUSIC_VOLUME", titles.music};
    }
  }
  for (size_t step = 0; step < kVolumeSteps; ++step) {
    const std::string number = std::to_string(step);
    const std::u16string digits(number.begin(), number.end());
    lines[kFirstVolumeStepId + step] = {u"IDS_VOLUME_" + digits, digits};
  }
  size_t id = kFirstSongTitleId;
  for (const tools::SyntheticSong& song : tools::kSyntheticSongs) {
    if (song.groupId != 0) continue;
    lines[id++] = {std::u16string(song.titleKey.begin(), song.titleKey.end()),
                   std::u16string(song.title.begin(), song.title.end())};
  }
  return tools::StringTableFileBytes(lines);
}

bool WriteStringTables(const fs::path& textFolder) {
  const LanguageFile languages[] = {
      {"English.ini",
       u"Line",
       {u"Play",
        u"Select",
        u"Visualiser",
        u"One player",
        u"Return to Arcade",
        u"Launch the shells on the beat: every firework you time well lights the sky a "
        u"little longer.",
        u"Endless play",
        u"Credits",
        u"Help & Options",
        u"How to Play",
        u"Controls",
        u"~~{A}~~ Select",
        u"~~{B}~~ Back",
        u"~~{A}~~ Save",
        u"~~{B}~~ Cancel",
        u"Leaderboards",
        u"Profile",
        u"Two players",
        u"Load",
        u"Save",
        u"Saving...",
        u"New profile",
        u"Player one",
        u"Player two",
        u"Hit each lane as its prompt reaches the line. Good timing fills your meter and lights "
        u"the sky; keep the meter up to reach the end of the song.",
        u"D-pad or face buttons: hit the lanes   Start: pause   B: back",
        u"None",
        u"Arrows",
        u"Letters",
        u"Quit",
        u"Options",
        u"Resume",
        u"Restart",
        u"Download Content",
        u"Get the Glimmerset song pack.",
        u"Results",
        u"Grade",
        u"Score",
        u"Hits",
        u"New best!",
        u"Player one wins",
        u"Player two wins",
        u"Draw",
        u"~FFFFD040~Press~r ~~{A}~~ to start",
        u"Off",
        u"Button Labels",
        u"On",
        u"Vibration",
        u"~~{J}~~ Select music",
        u"Visualiser show",
        u"Your progress could not be saved.",
        u"The storage device cannot take saves: your progress was not saved.",
        u"Local multiplayer requires two controllers. Connect both controllers, then restart "
        u"Flarewick if Player 2 is not detected.",
        u"Rank",
        u"Player"}},
      {"French.ini",
       u"Ligne",
       {u"Jouer",
        u"S\u00E9lectionner",
        u"Visualiseur",
        u"Un joueur",
        u"Retour \u00E0 l'arcade",
        u"Lancez les fus\u00E9es en rythme\u00A0: chaque feu d'artifice bien plac\u00E9 "
        u"\u00E9claire le ciel un peu plus longtemps.",
        u"Jeu sans fin",
        u"Cr\u00E9dits",
        u"Aide et options",
        u"Comment jouer",
        u"Commandes",
        u"~~{A}~~ Choisir",
        u"~~{B}~~ Retour",
        u"~~{A}~~ Enregistrer",
        u"~~{B}~~ Annuler",
        u"Classements",
        u"Profil",
        u"Deux joueurs",
        u"Charger",
        u"Sauvegarder",
        u"Sauvegarde...",
        u"Nouveau profil",
        u"Joueur un",
        u"Joueur deux",
        u"Frappez chaque piste quand son signal atteint la ligne. Un bon rythme remplit votre "
        u"jauge et illumine le ciel.",
        u"Croix ou boutons : frapper les pistes   Start : pause   B : retour",
        u"Aucun",
        u"Fl\u00E8ches",
        u"Lettres",
        u"Quitter",
        u"Options",
        u"Reprendre",
        u"Recommencer",
        u"T\u00E9l\u00E9charger du contenu",
        u"Obtenez le pack de chansons Glimmerset.",
        u"R\u00E9sultats",
        u"Note",
        u"Score",
        u"Touches",
        u"Nouveau record\u00A0!",
        u"Le joueur un gagne",
        u"Le joueur deux gagne",
        u"\u00C9galit\u00E9",
        u"~FFFFD040~Appuyez sur~r ~~{A}~~ pour commencer",
        u"D\u00E9sactiv\u00E9",
        u"Libell\u00E9s des boutons",
        u"Activ\u00E9",
        u"Vibreur",
        u"~~{J}~~ Choisir la musique",
        u"Spectacle du visualiseur",
        u"Votre progression n'a pas pu \u00EAtre sauvegard\u00E9e.",
        u"Le p\u00E9riph\u00E9rique de stockage refuse la sauvegarde\u00A0: progression non "
        u"sauvegard\u00E9e.",
        u"Le jeu \u00E0 deux demande deux manettes. Branchez les deux manettes.",
        u"Rang",
        u"Joueur"}},
      {"german.ini",
       u"Zeile",
       {u"Spielen",
        u"Ausw\u00E4hlen",
        u"Visualisierung",
        u"Ein Spieler",
        u"Zur\u00FCck zur Spielhalle",
        u"Z\u00FCnde die Raketen im Takt: jedes gut getroffene Feuerwerk l\u00E4sst den "
        u"Himmel ein wenig l\u00E4nger leuchten. Gr\u00F6\u00DFer geht es nicht.",
        u"Endlosspiel",
        u"Mitwirkende",
        u"Hilfe und Optionen",
        u"Spielanleitung",
        u"Steuerung",
        u"~~{A}~~ W\u00E4hlen",
        u"~~{B}~~ Zur\u00FCck",
        u"~~{A}~~ Speichern",
        u"~~{B}~~ Abbrechen",
        u"Bestenlisten",
        u"Profil",
        u"Zwei Spieler",
        u"Laden",
        u"Speichern",
        u"Speichert...",
        u"Neues Profil",
        u"Spieler eins",
        u"Spieler zwei",
        u"Triff jede Spur, wenn ihr Zeichen die Linie erreicht. Gutes Timing f\u00FCllt deine "
        u"Leiste und erhellt den Himmel.",
        u"Steuerkreuz oder Tasten: Spuren treffen   Start: Pause   B: zur\u00FCck",
        u"Keine",
        u"Pfeile",
        u"Buchstaben",
        u"Beenden",
        u"Optionen",
        u"Fortsetzen",
        u"Neu starten",
        u"Inhalte herunterladen",
        u"Hol dir das Glimmerset-Liederpaket.",
        u"Ergebnisse",
        u"Wertung",
        u"Punkte",
        u"Treffer",
        u"Neuer Rekord!",
        u"Spieler eins gewinnt",
        u"Spieler zwei gewinnt",
        u"Unentschieden",
        u"~FFFFD040~Dr\u00FCcke~r ~~{A}~~ zum Starten",
        u"Aus",
        u"Tastenbeschriftung",
        u"An",
        u"Vibration",
        u"~~{J}~~ Musik w\u00E4hlen",
        u"Visualisierungsshow",
        u"Dein Fortschritt konnte nicht gespeichert werden.",
        u"Das Speicherger\u00E4t nimmt keine Spielst\u00E4nde an: Fortschritt nicht gespeichert.",
        u"Zu zweit spielen braucht zwei Controller. Schlie\u00DFe beide Controller an.",
        u"Rang",
        u"Spieler"}},
      {"Italian.ini",
       u"Riga",
       {u"Gioca",
        u"Seleziona",
        u"Visualizzatore",
        u"Un giocatore",
        u"Torna alla sala giochi",
        u"Lancia i razzi a tempo: ogni fuoco d'artificio ben preso illumina il cielo un "
        u"po' pi\u00F9 a lungo.",
        u"Gioco infinito",
        u"Riconoscimenti",
        u"Aiuto e opzioni",
        u"Come si gioca",
        u"Comandi",
        u"~~{A}~~ Scegli",
        u"~~{B}~~ Indietro",
        u"~~{A}~~ Salva",
        u"~~{B}~~ Annulla",
        u"Classifiche",
        u"Profilo",
        u"Due giocatori",
        u"Carica",
        u"Salva",
        u"Salvataggio...",
        u"Nuovo profilo",
        u"Giocatore uno",
        u"Giocatore due",
        u"Colpisci ogni corsia quando il suo segnale raggiunge la linea. Il buon tempismo riempie "
        u"la barra e illumina il cielo.",
        u"Croce o pulsanti: colpisci le corsie   Start: pausa   B: indietro",
        u"Nessuna",
        u"Frecce",
        u"Lettere",
        u"Esci",
        u"Opzioni",
        u"Riprendi",
        u"Ricomincia",
        u"Scarica contenuti",
        u"Ottieni il pacchetto di brani Glimmerset.",
        u"Risultati",
        u"Voto",
        u"Punteggio",
        u"Colpi",
        u"Nuovo record!",
        u"Vince il giocatore uno",
        u"Vince il giocatore due",
        u"Pareggio",
        u"~FFFFD040~Premi~r ~~{A}~~ per iniziare",
        u"Spento",
        u"Etichette dei pulsanti",
        u"Acceso",
        u"Vibrazione",
        u"~~{J}~~ Scegli la musica",
        u"Spettacolo del visualizzatore",
        u"Impossibile salvare i tuoi progressi.",
        u"Il dispositivo di memoria non accetta salvataggi: progressi non salvati.",
        u"Il gioco in due richiede due controller. Collega entrambi i controller.",
        u"Posizione",
        u"Giocatore"}},
      {"spanish.ini",
       u"L\u00EDnea",
       {u"Jugar",
        u"Seleccionar",
        u"Visualizador",
        u"Un jugador",
        u"Volver a los recreativos",
        u"Lanza los cohetes al ritmo: cada fuego artificial bien medido ilumina el cielo "
        u"un poco m\u00E1s. \u00A1Ad\u00E9ntrate en la noche!",
        u"Juego sin fin",
        u"Cr\u00E9ditos",
        u"Ayuda y opciones",
        u"C\u00F3mo jugar",
        u"Controles",
        u"~~{A}~~ Elegir",
        u"~~{B}~~ Atr\u00E1s",
        u"~~{A}~~ Guardar",
        u"~~{B}~~ Cancelar",
        u"Clasificaciones",
        u"Perfil",
        u"Dos jugadores",
        u"Cargar",
        u"Guardar",
        u"Guardando...",
        u"Perfil nuevo",
        u"Jugador uno",
        u"Jugador dos",
        u"Golpea cada carril cuando su se\u00F1al llegue a la l\u00EDnea. Un buen ritmo llena tu "
        u"barra e ilumina el cielo.",
        u"Cruceta o botones: golpear carriles   Start: pausa   B: volver",
        u"Ninguna",
        u"Flechas",
        u"Letras",
        u"Salir",
        u"Opciones",
        u"Continuar",
        u"Reiniciar",
        u"Descargar contenido",
        u"Consigue el paquete de canciones Glimmerset.",
        u"Resultados",
        u"Nota",
        u"Puntuaci\u00F3n",
        u"Aciertos",
        u"\u00A1Nuevo r\u00E9cord!",
        u"Gana el jugador uno",
        u"Gana el jugador dos",
        u"Empate",
        u"~FFFFD040~Pulsa~r ~~{A}~~ para empezar",
        u"Apagado",
        u"Etiquetas de botones",
        u"Encendido",
        u"Vibraci\u00F3n",
        u"~~{J}~~ Elegir m\u00FAsica",
        u"Espect\u00E1culo del visualizador",
        u"No se ha podido guardar tu progreso.",
        u"El dispositivo de almacenamiento no admite partidas: progreso no guardado.",
        u"El juego para dos requiere dos mandos. Conecta ambos mandos.",
        u"Puesto",
        u"Jugador"}},
  };
  for (const LanguageFile& language : languages) {
    if (language.values.size() != std::size(kStringKeys) + std::size(kPlacedKeys)) {
      std::fprintf(stderr, "make_gamedata: %s has %zu texts for %zu keys\n", language.fileName,
                   language.values.size(), std::size(kStringKeys) + std::size(kPlacedKeys));
      return false;
    }
    if (!WriteFileAtomically(textFolder / language.fileName, StringTableBytes(language))) {
      return false;
    }
  }
  return true;
}

// The host path below the data folder of a "game:\\..." file name of the module's data.
fs::path GameDataPath(const fs::path& assets, std::string_view consolePath) {
  constexpr std::string_view kDevice = "game:\\";
  if (consolePath.substr(0, kDevice.size()) == kDevice) consolePath.remove_prefix(kDevice.size());
  fs::path path = assets;
  size_t start = 0;
  while (start <= consolePath.size()) {
    const size_t end = std::min(consolePath.find('\\', start), consolePath.size());
    path /= std::string(consolePath.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

std::vector<uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

// One preset: a section per tier, each with the thirteen keys, values growing with the tier so
// that a finale is bigger than a small shell, and differing from preset to preset.
std::string FireworkPresetText(int preset) {
  const auto& md = game::md::Data();
  const auto& keys = md.kPresetKeys;
  const auto& shapes = md.kPresetKeywordsB;  // the first eight: the ninth draws at random
  const auto& colours = md.kPresetKeywordsC;
  const auto& kinds = md.kPresetKeywordsA;  // trails 0 to 2, bursts 3 to 5
  std::string text;
  for (int tier = 0; tier < 4; ++tier) {
    const int step = preset + tier;
    text += "[" + md.kPresetSectionNames[tier] + "]\r\n";
    const std::pair<const std::string*, std::string> lines[] = {
        {&keys[0], std::to_string(24 + 16 * tier + preset)},
        {&keys[1], std::to_string(6 + 2 * tier) + ".5"},
        {&keys[2], std::to_string(1 + tier) + ".25"},
        {&keys[3], std::to_string(2 + tier) + ".0"},
        {&keys[4], shapes[step % 8]},
        {&keys[5], kinds[step % 3] + " " + kinds[3 + (step + 1) % 3]},
        {&keys[6], tier >= 2 ? md.kPresetFlagKeyword : std::string("False")},
        {&keys[7], colours[step % 9]},
        {&keys[8], std::to_string(4 * tier)},
        {&keys[9], std::to_string(3 + tier) + ".75"},
        {&keys[10], colours[(step + 4) % 9]},
        {&keys[11], std::to_string(8 + 8 * tier)},
        {&keys[12], "0." + std::to_string(5 + tier)},
    };
    for (const auto& [key, value] : lines) text += *key + " = " + value + "\r\n";
  }
  return text;
}

// The colour table: 16 rows of 5 cells, three bytes (red, green, blue) a cell, each row a ramp
// around the colour wheel from a dim to a bright shade.
std::vector<uint8_t> ColourTableBytes() {
  std::vector<uint8_t> bytes;
  for (int row = 0; row < 16; ++row) {
    for (int cell = 0; cell < 5; ++cell) {
      const int hue = row * 96;  // six sectors of 256 around the wheel
      const int sector = hue / 256;
      const int rise = hue % 256;
      int rgb[3] = {0, 0, 0};
      const int main = sector / 2 % 3;
      rgb[main] = 255;
      rgb[(main + 1) % 3] = sector % 2 == 0 ? rise : 255 - rise;
      for (int& channel : rgb) channel = channel * (3 + cell) / 7;
      for (const int channel : rgb) bytes.push_back(static_cast<uint8_t>(channel));
    }
  }
  return bytes;
}

bool WriteFireworkData(const fs::path& assets) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  for (int preset = 0; preset < game::kFireworkPresetCount; ++preset) {
    if (!WriteFileAtomically(GameDataPath(assets, game::FireworkPresetFileName(preset)),
                             TextBytes(FireworkPresetText(preset)))) {
      return false;
    }
  }
  return WriteFileAtomically(GameDataPath(assets, md.kColourTableFile), ColourTableBytes());
}

// A small picture of one colour with a lighter diagonal, so a texture drawn the wrong way round
// shows.
std::vector<uint8_t> StartupPicture(uint32_t side, uint32_t rgb) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      const bool diagonal = x == y;
      p[0] = diagonal ? 255 : static_cast<uint8_t>(rgb >> 16);
      p[1] = diagonal ? 255 : static_cast<uint8_t>(rgb >> 8);
      p[2] = diagonal ? 255 : static_cast<uint8_t>(rgb);
      p[3] = 255;
    }
  }
  return pixels;
}

// The particles' picture: the emitters pick a band of kSpriteBandHeight of its height by their
// sprite index and stretch it over a square quad, so every whole band holds the same soft spot
// (red the body, green the hot core), squeezed to the band so that it shows round. The rows
// below the last whole band stay black.
std::vector<uint8_t> ParticleBands(uint32_t side, float bandHeight) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, 0);
  const float rows = bandHeight * static_cast<float>(side);
  const float half = 0.5f * static_cast<float>(side);
  for (uint32_t y = 0; y < side; ++y) {
    const float row = static_cast<float>(y) + 0.5f;
    const float band = std::floor(row / rows);
    const bool whole = (band + 1.0f) * rows <= static_cast<float>(side);
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      p[3] = 255;
      if (!whole) continue;
      const float dx = (static_cast<float>(x) + 0.5f - half) / half;
      const float dy = (row - (band + 0.5f) * rows) / (0.5f * rows);
      const float body = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
      p[0] = static_cast<uint8_t>(255.0f * body);
      p[1] = static_cast<uint8_t>(255.0f * body * body * body);
    }
  }
  return pixels;
}

// The particle drawer's second picture: scattered bright texels that the particles' twinkle reads.
std::vector<uint8_t> SparklePattern(uint32_t side) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
  uint32_t seed = 0x2545F491u;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    seed = seed * 1664525u + 1013904223u;
    const uint8_t level = (seed >> 24) > 200 ? 255 : static_cast<uint8_t>(seed >> 27);
    pixels[i] = pixels[i + 1] = pixels[i + 2] = level;
    pixels[i + 3] = 255;
  }
  return pixels;
}

// The renderer's file shaders (each names one of the two point-sprite programs) and its effect.
bool WriteShaderData(const fs::path& assets) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  using loom::gpu::ShaderStage;
  for (const std::string* file :
       {&md.kVertexShaderAFile, &md.kVertexShaderBFile, &md.kPointSpriteVertexShaderFile}) {
    if (!WriteFileAtomically(
            GameDataPath(assets, *file),
            tools::ShaderFileBytes(ShaderStage::kVertex, game::kFileShaderPointVertex))) {
      return false;
    }
  }
  for (const std::string* file : {&md.kPixelShaderAFile, &md.kPixelShaderB1File,
                                  &md.kPixelShaderB2File, &md.kPointSpritePixelShaderFile}) {
    if (!WriteFileAtomically(
            GameDataPath(assets, *file),
            tools::ShaderFileBytes(ShaderStage::kPixel, game::kFileShaderPointPixel))) {
      return false;
    }
  }
  const std::vector<std::string> parameters(md.effectParameterNames.begin(),
                                            md.effectParameterNames.end());
  const std::vector<std::string> techniques(md.effectTechniqueNames.begin(),
                                            md.effectTechniqueNames.end());
  return WriteFileAtomically(GameDataPath(assets, md.effectFile),
                             tools::EffectImageBytes(parameters, techniques));
}

// The static scene, in front of the default camera: a sky dome, an island of boxes for every
// object kind standing in the water, a part without texture, moving models on paths of 3, 7, 16
// and 32 points in the three path groups; its bundle; the renderer's four loader textures (the
// cube as six faces stacked top to bottom).
bool WriteSceneData(const fs::path& assets) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  tools::SceneWriter w;
  const std::string textures[] = {"stone", "grass", md.alternatingTextureNameA,
                                  md.alternatingTextureNameB, "sky"};
  for (const std::string& name : textures) w.AddTexture(name);
  w.AddObject("sky_dome", tools::AddDomeMesh(w, 4, 24, 8), game::Matrix::Identity());
  struct Placement {
    const char* name;
    int32_t texture;
    float hx, hy, hz, x, y, z;
  };
  // The island's top lies at y -0.8, a little above the water at rest; the scale of the load
  // makes these hundreds of world units.
  const Placement boxes[] = {
      {"ground_main", 1, 4.0f, 0.05f, 3.0f, 0.0f, -0.9f, 6.0f},
      {"lamp_1", 0, 0.12f, 0.6f, 0.12f, -1.6f, -0.8f, 4.5f},
      {"glow_1", 2, 0.25f, 0.12f, 0.25f, -1.6f, 0.4f, 4.5f},
      {"reflector_1", 2, 0.7f, 0.35f, 0.7f, 1.9f, -0.8f, 5.0f},
      {"tower_1", 3, 0.45f, 1.8f, 0.45f, -2.6f, -0.8f, 7.5f},
      {"house_1", 0, 0.9f, 0.5f, 0.6f, 0.4f, -0.8f, 7.0f},
      {"rock_untextured", -1, 0.3f, 0.2f, 0.3f, 1.0f, -0.8f, 3.5f},
  };
  for (const Placement& p : boxes) {
    const uint32_t mesh = tools::AddBoxMesh(w, p.texture, p.hx, p.hy, p.hz);
    game::Matrix m = game::Matrix::Identity();
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    w.AddObject(p.name, mesh, m);
  }
  // The moving models (their own places are dropped: they ride on their paths) and the paths
  // of their three groups: two on the water for the drifters, one low for the birds (raised
  // over the water as they fly), one high for the balloons.
  const struct {
    const char* name;
    int32_t texture;
    float hx, hy, hz;
  } models[] = {{"drifter_a_1", 0, 0.3f, 0.1f, 0.15f},
                {"drifter_a_2", 2, 0.2f, 0.15f, 0.2f},
                {"bird_1", 3, 0.15f, 0.05f, 0.08f},
                {"balloon_a_1", 2, 0.2f, 0.3f, 0.2f}};
  for (const auto& model : models) {
    w.AddObject(model.name, tools::AddBoxMesh(w, model.texture, model.hx, model.hy, model.hz),
                game::Matrix::Identity());
  }
  tools::AddLoopPath(w, "pth_pond", 3, 2.6f, -0.85f, 3.2f, 0.5f);
  tools::AddLoopPath(w, "pth_river", 7, 0.0f, -0.85f, 6.0f, 4.6f);
  tools::AddLoopPath(w, "bird_path", 16, 0.0f, -0.2f, 6.0f, 2.6f);
  tools::AddLoopPath(w, "balloon_a_path", 32, 0.5f, 1.6f, 7.0f, 3.2f);
  // Stone and grass in two tones, the two window textures as lit panes (they trade places every
  // twentieth frame, so they differ only a little: a dumped frame looks the same whichever is
  // up), the sky from deep blue at the zenith to a pale rim.
  auto pattern = [](uint32_t a, uint32_t b, auto choose) {
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const uint32_t c = choose(x, y) ? a : b;
        rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                 static_cast<uint8_t>(c), 255});
      }
    }
    return rgba;
  };
  const auto checker = [](uint32_t x, uint32_t y) { return ((x / 2 + y / 2) & 1) != 0; };
  const auto panes = [](uint32_t x, uint32_t y) { return x % 4 != 0 && y % 4 != 0; };
  const auto speckle = [](uint32_t x, uint32_t y) { return ((x * 5 + y * 3) % 7) < 3; };
  std::vector<uint8_t> sky;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      sky.insert(sky.end(), {static_cast<uint8_t>(8 + 14 * y), static_cast<uint8_t>(16 + 18 * y),
                             static_cast<uint8_t>(64 + 20 * y), 255});
    }
  }
  std::vector<tools::BundleResource> bundle = {
      tools::RgbaTexture("STONE", 8, 8, pattern(0x8A7A66, 0x6E604F, checker)),
      tools::RgbaTexture("GRASS", 8, 8, pattern(0x4A7036, 0x3A5A2A, speckle)),
      tools::RgbaTexture("WINDOW_A", 8, 8, pattern(0xE0D890, 0x50505A, panes)),
      tools::RgbaTexture("WINDOW_B", 8, 8, pattern(0xD8D298, 0x4C4C56, panes)),
      tools::RgbaTexture("SKY", 8, 8, sky),
      tools::RgbaTexture("NEBULA", 8, 8, pattern(0x502070, 0x301040, speckle))};
  if (!WriteFileAtomically(GameDataPath(assets, md.sceneFile), w.Bytes()) ||
      !WriteFileAtomically(GameDataPath(assets, md.sceneBundleFile),
                           tools::BundleFileBytes(bundle))) {
    return false;
  }
  struct Picture {
    const std::string& file;
    uint32_t side, faces, rgb;
  };
  const Picture pictures[] = {{md.reflectionCubeFile, 8, 6, 0x6080A0},
                              {md.defaultTextureFile, 8, 1, 0xC0C0C0},
                              {md.starTextureFile, 8, 1, 0xFFFFFF},
                              {md.compositeNoiseTextureFile, 16, 1, 0x808080}};
  for (const Picture& picture : pictures) {
    std::vector<uint8_t> rgba;
    for (uint32_t face = 0; face < picture.faces; ++face) {
      const std::vector<uint8_t> one = StartupPicture(picture.side, picture.rgb);
      rgba.insert(rgba.end(), one.begin(), one.end());
    }
    if (!WriteFileAtomically(
            GameDataPath(assets, picture.file),
            tools::PngFileBytes(picture.side, picture.side * picture.faces, rgba))) {
      return false;
    }
  }
  return WriteFileAtomically(
             GameDataPath(assets, md.particleTextureFile),
             tools::PngFileBytes(64, 64, ParticleBands(64, md.kSpriteBandHeight))) &&
         WriteFileAtomically(GameDataPath(assets, md.sparkleTextureFile),
                             tools::PngFileBytes(64, 64, SparklePattern(64)));
}

// A soft round puff of the colour, its alpha falling off from the centre with a little grain:
// the lit sprites' smoke (white, tinted by the lighting) and its boosted alternate.
std::vector<uint8_t> SmokePuff(uint32_t side, uint32_t rgb) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
  const float centre = 0.5f * static_cast<float>(side - 1);
  uint32_t seed = 0x6D2B79F5u;
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const float grain = 0.85f + 0.15f * static_cast<float>(seed >> 24) / 255.0f;
      const float dx = (static_cast<float>(x) - centre) / centre;
      const float dy = (static_cast<float>(y) - centre) / centre;
      const float body = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = static_cast<uint8_t>((rgb >> 16) & 0xFFu);
      p[1] = static_cast<uint8_t>((rgb >> 8) & 0xFFu);
      p[2] = static_cast<uint8_t>(rgb & 0xFFu);
      p[3] = static_cast<uint8_t>(255.0f * body * body * grain);
    }
  }
  return pixels;
}

// The lit sprites' two textures, under the names the module's data gives them.
bool WriteLitSpriteTextures(const fs::path& assets) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  return WriteFileAtomically(GameDataPath(assets, md.kLitSpriteTextureFile),
                             tools::PngFileBytes(32, 32, SmokePuff(32, 0xFFFFFF))) &&
         WriteFileAtomically(GameDataPath(assets, md.kLitSpriteAlternateTextureFile),
                             tools::PngFileBytes(32, 32, SmokePuff(32, 0xFFD890)));
}

// The start-up textures (the point sprites', the sparks' and the prompt sprites) and the
// Visualiser's camera track, under the names the module's data gives them.
bool WriteStartupData(const fs::path& assets) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  struct Picture {
    const std::string& file;
    uint32_t width, height;
    std::vector<uint8_t> rgba;
  };
  constexpr uint32_t kSide = 16;
  // The shells' prompts are drawn alpha-blended over the sky: their sheet is clear around them.
  const Picture pictures[] = {
      {md.kPointSpriteTextureFile, kSide, kSide, StartupPicture(kSide, 0x203060)},
      {md.kSparkTextureFile, kSide, kSide, StartupPicture(kSide, 0x402050)},
      {md.kOverlayTextureFile, tools::kPromptSheetWidth, tools::kPromptSheetHeight,
       tools::PromptSheet()}};
  for (const Picture& picture : pictures) {
    const fs::path path = GameDataPath(assets, picture.file);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::string reason;
    if (!loom::image::WritePngFile(path, picture.width, picture.height, picture.rgba, &reason)) {
      std::fprintf(stderr, "make_gamedata: cannot write %s: %s\n", path.string().c_str(),
                   reason.c_str());
      return false;
    }
  }
  // A closed loop around the scene's centre: the last key repeats the first's x.
  std::string track;
  for (int k = 0; k <= 8; ++k) {
    static constexpr int kRing[9][3] = {{0, 30, -120}, {85, 30, -85},  {120, 30, 0},
                                        {85, 30, 85},  {0, 30, 120},   {-85, 30, 85},
                                        {-120, 30, 0}, {-85, 30, -85}, {0, 30, -120}};
    track += std::to_string(kRing[k][0]) + " " + std::to_string(kRing[k][1]) + " " +
             std::to_string(kRing[k][2]) + "\n";
  }
  return WriteFileAtomically(GameDataPath(assets, md.kVisualiserTrackFile), TextBytes(track));
}

// The UI font file and its atlas (UIFont.png beside it) from the DejaVu fonts, with their
// licence, which asks that it travel with anything made from them. The font stays in `font` for
// the UI's texture bundle.
bool WriteFontData(const fs::path& assets, tools::BuiltFont& font) {
  game::md::LoadSynthetic();
  const fs::path file = GameDataPath(assets, game::md::Data().kFontFile);
  std::string error;
  if (!tools::BuildFont(tools::UIFontSources(tools::kDejaVuFolder), tools::UIFontCodes(), 1024,
                        1024, font, &error)) {
    std::fprintf(stderr, "make_gamedata: %s\n", error.c_str());
    return false;
  }
  fs::path atlas = file;
  atlas.replace_extension(".png");
  std::ifstream licence("/usr/share/doc/fonts-dejavu-core/copyright", std::ios::binary);
  const std::vector<uint8_t> licenceText((std::istreambuf_iterator<char>(licence)),
                                         std::istreambuf_iterator<char>());
  return WriteFileAtomically(file, font.file) &&
         WriteFileAtomically(atlas,
                             tools::PngFileBytes(font.atlasWidth, font.atlasHeight, font.atlas)) &&
         (licenceText.empty() ||
          WriteFileAtomically(file.parent_path() / "DejaVu-LICENSE.txt", licenceText));
}

// The UI's drawing resources under the module's names: both shader pairs' files, which name
// the UI's host programs (one vertex program, a pixel program per pair), the texture bundle
// with opaque white and the font atlas at their texture numbers and a drawn picture under every
// other name, and the credits text.
bool WriteUIResources(const fs::path& assets, const tools::BuiltFont& font) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  using loom::gpu::ShaderStage;
  const uint32_t pixelPrograms[] = {game::kUIMultiTexturePixelProgram,
                                    game::kUIAlternatePixelProgram};
  for (size_t i = 0; i < md.kUIShaderNames.size(); ++i) {
    const std::string& name = md.kUIShaderNames[i];
    if (!WriteFileAtomically(
            GameDataPath(assets, game::FormatOneString(md.kUIVertexShaderFormat, name)),
            loom::gpu::BuildHostShaderContainer(ShaderStage::kVertex, game::kUIVertexProgram)) ||
        !WriteFileAtomically(
            GameDataPath(assets, game::FormatOneString(md.kUIPixelShaderFormat, name)),
            loom::gpu::BuildHostShaderContainer(ShaderStage::kPixel, pixelPrograms[i]))) {
      return false;
    }
  }
  constexpr uint32_t kWhiteSide = 4;
  std::vector<tools::BundleResource> textures = {
      tools::RgbaTexture(md.kUITextureNames[game::kUIWhiteTexture], kWhiteSide, kWhiteSide,
                         std::vector<uint8_t>(kWhiteSide * kWhiteSide * 4, 255)),
      tools::RgbaTexture(md.kUITextureNames[game::kUIFontTexture], font.atlasWidth,
                         font.atlasHeight, font.atlas),
  };
  for (tools::BundleResource& picture : tools::UIPictures()) textures.push_back(std::move(picture));
  return WriteFileAtomically(GameDataPath(assets, md.kUITextureBundleFile),
                             tools::BundleFileBytes(textures)) &&
         WriteFileAtomically(GameDataPath(assets, md.kTaggedTextFile), tools::CreditsFileBytes());
}

// The 85 sounds under the names of the module's sound list, and every listed song's music in its
// group's folder.
bool WriteAudioData(const fs::path& out, const fs::path& assets) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  for (int k = 0; k < static_cast<int>(md.kSoundNames.size()); ++k) {
    const std::string path = game::FormatStrings(
        md.kSoundPathFormat, {md.kSoundFolder, md.kSoundNames[static_cast<size_t>(k)]});
    if (!WriteFileAtomically(GameDataPath(assets, path), tools::SyntheticSoundFile(k))) {
      return false;
    }
  }
  for (const tools::SyntheticSong& song : tools::kSyntheticSongs) {
    const fs::path folder = out / std::string(tools::SyntheticGroupOf(song).hostFolder);
    if (!WriteFileAtomically(folder / std::string(song.baseName), tools::SyntheticSongFile(song))) {
      return false;
    }
  }
  return true;
}

// Every listed song's charts (one per level) and camera and launch-site tracks in its group's
// folder.
bool WriteChartData(const fs::path& out) {
  game::md::LoadSynthetic();
  for (const tools::SyntheticSong& song : tools::kSyntheticSongs) {
    const fs::path folder = out / std::string(tools::SyntheticGroupOf(song).hostFolder);
    const std::string chart = tools::SyntheticChartOf(song);
    for (int level = 0; level < static_cast<int>(tools::kSyntheticChartTexts.size()); ++level) {
      if (!WriteFileAtomically(folder / tools::SyntheticChartFile(song, level),
                               std::vector<uint8_t>(chart.begin(), chart.end()))) {
        return false;
      }
    }
    for (const tools::SyntheticDataText& file : tools::SyntheticTrackFiles(song)) {
      if (!WriteFileAtomically(folder / file.name,
                               std::vector<uint8_t>(file.text.begin(), file.text.end()))) {
        return false;
      }
    }
  }
  return true;
}

// Bytes of `length` whose guard register is `expected`: a fixed pseudo-random run whose last four
// bytes steer the register there. The port serves its option pages only over a module whose
// guarded bytes give the registers it knows.
std::vector<uint8_t> GuardedBytes(uint32_t length, uint32_t expected, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  uint32_t table[256];
  uint8_t indexOfTop[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
    indexOfTop[c >> 24] = static_cast<uint8_t>(i);
  }
  // Each step's table index shows in the register's top byte, so the four indices that end at
  // `expected` follow from it alone, last first; the bytes then pick those indices.
  uint8_t index[4];
  uint32_t r = expected;
  for (int k = 3; k >= 0; --k) {
    index[k] = indexOfTop[r >> 24];
    r = (r ^ table[index[k]]) << 8;
  }
  r = game::GuardRegister({bytes.data(), length - 4});
  for (int k = 0; k < 4; ++k) {
    bytes[length - 4 + k] = static_cast<uint8_t>((r ^ index[k]) & 0xFF);
    r = (r >> 8) ^ table[index[k]];
  }
  return bytes;
}

// What the module keeps in its script section for the port: the guarded ranges and the name of
// an entry the archive holds, for the pages it lacks.
std::vector<tools::ReservedArchiveBytes> ServedPageReservedBytes() {
  const game::md::ModuleData& data = game::md::Synthetic();
  std::vector<tools::ReservedArchiveBytes> reserved;
  auto offset = [](uint32_t address) { return address - tools::kSyntheticScriptStart; };
  const std::string name = "Options\\Credits.lua";
  std::vector<uint8_t> text(name.begin(), name.end());
  text.push_back(0);
  reserved.push_back({offset(data.kServedPageEntryNameAddress), text});
  for (size_t i = 0; i < data.kOptionsScriptGuardAddresses.size(); ++i) {
    reserved.push_back(
        {offset(data.kOptionsScriptGuardAddresses[i]),
         GuardedBytes(data.kOptionsScriptGuardLengths[i], data.kOptionsScriptGuardRegisters[i],
                      0x9E3779B9u + static_cast<uint32_t>(i))});
  }
  reserved.push_back({offset(data.kFirstPlayScriptGuardAddress),
                      GuardedBytes(data.kFirstPlayScriptGuardLength,
                                   data.kFirstPlayScriptGuardRegister, 0x7F4A7C15u)});
  return reserved;
}

// The compiled chunks under `folder` (<folder>/<name>.luac, host layout) as the archive: each
// is converted to the console's layout and named by its path with backslashes, its main
// function's source set to "@<name>" so no build path reaches the data.
bool BuildScripts(const fs::path& folder, std::vector<uint8_t>& archive) {
  std::vector<fs::path> files;
  std::error_code error;
  if (fs::is_directory(folder, error)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error)) {
      if (entry.is_regular_file() && entry.path().extension() == ".luac") files.push_back(entry);
    }
  }
  // A module without screen scripts is refused by the game as damaged data.
  if (files.empty()) {
    std::fprintf(stderr,
                 "make_gamedata: no compiled screen scripts (*.luac) in %s; build the gamedata "
                 "target, or name the folder with --scripts\n",
                 folder.string().c_str());
    return false;
  }
  std::sort(files.begin(), files.end());
  std::vector<tools::ScriptArchiveEntry> entries;
  for (const fs::path& file : files) {
    std::string name = fs::relative(file, folder).replace_extension(".lua").generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> host((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    tools::ScriptArchiveEntry entry{name, {}};
    std::string error;
    if (!game::ConvertChunk(host, {game::ConsoleChunkFormat(), "@" + name}, entry.chunk, &error)) {
      std::fprintf(stderr, "make_gamedata: %s: %s\n", name.c_str(), error.c_str());
      return false;
    }
    entries.push_back(std::move(entry));
  }
  archive = tools::BuildScriptArchive(entries, ServedPageReservedBytes());
  if (archive.empty()) {
    std::fprintf(stderr,
                 "make_gamedata: %zu scripts: the archive's directory reaches the bytes "
                 "the module keeps for the port\n",
                 entries.size());
    return false;
  }
  return true;
}

bool WriteModule(const fs::path& path, const tools::XexStorage& storage,
                 const std::vector<uint8_t>& scripts = tools::EmptyScriptArchive()) {
  std::string problem;
  const tools::XexModuleLayout layout = tools::SyntheticModuleLayout(problem, scripts);
  if (!problem.empty()) {
    std::fprintf(stderr, "make_gamedata: the module data cannot be laid out: %s\n",
                 problem.c_str());
    return false;
  }
  return WriteFileAtomically(path, tools::WriteXex(layout, storage));
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_gamedata --out <dir> [--storage none|basic|normal] "
               "[--scripts <compiled script dir>]\n"
               "       make_gamedata --module <file> [--storage none|basic|normal] "
               "[--key <hex>]\n"
               "       make_gamedata --archive <file> --scripts <compiled script dir>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> out;
  std::optional<fs::path> module;
  std::optional<fs::path> scripts;
  std::optional<fs::path> archive_file;
  tools::XexStorage storage;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--scripts" && hasValue) {
      scripts = argv[++i];
    } else if (arg == "--module" && hasValue) {
      module = argv[++i];
    } else if (arg == "--archive" && hasValue) {
      archive_file = argv[++i];
    } else if (arg == "--storage" && hasValue) {
      const std::string_view value = argv[++i];
      if (value == "none") {
        storage.compression = loom::xex::Compression::kNone;
      } else if (value == "basic") {
        storage.compression = loom::xex::Compression::kBasic;
      } else if (value == "normal") {
        storage.compression = loom::xex::Compression::kNormal;
      } else {
        return Usage();
      }
    } else if (arg == "--key" && hasValue) {
      if (loom::Failed(loom::xex::ParseImageKey(argv[++i], storage.key))) {
        return Usage();
      }
    } else {
      return Usage();
    }
  }
  if (archive_file) {
    std::vector<uint8_t> bytes;
    if (out || module || !scripts) return Usage();
    return BuildScripts(*scripts, bytes) && WriteFileAtomically(*archive_file, bytes) ? 0 : 1;
  }
  if (out.has_value() == module.has_value()) {
    return Usage();
  }
  if (module) {
    return WriteModule(*module, storage) ? 0 : 1;
  }
  // One step per kind of game data; the data that later parts of the game read (charts, sounds,
  // presets, fonts, scripts) gets a step of its own here.
  const fs::path assets = *out / "assets";
  // The game's screen scripts, by default the ones this build compiled.
  std::vector<uint8_t> archive;
  if (!BuildScripts(scripts.value_or(fs::path(FWK_SCRIPT_CHUNK_DIR)), archive)) {
    return 1;
  }
  tools::XexStorage folderStorage;
  folderStorage.compression = storage.compression;
  bool built = WriteModule(assets / "default.xex", folderStorage, archive) &&
               WriteStringTables(assets / "UI" / "Text") && WriteFireworkData(assets) &&
               WriteLitSpriteTextures(assets) && WriteStartupData(assets) &&
               WriteShaderData(assets) && WriteSceneData(assets) && WriteAudioData(*out, assets) &&
               WriteChartData(*out);
  tools::BuiltFont font;
  built = built && WriteFontData(assets, font) && WriteUIResources(assets, font);
  for (const tools::DataFile& file : tools::SongDefinitionFiles()) {
    built = built && WriteFileAtomically(*out / file.path, file.bytes);
  }
  return built ? 0 : 1;
}
