// make_gamedata: builds the synthetic game data folder that the tests and `scripts/run.sh` use in
// place of the game's own data, or one module in a chosen storage form for the loader's tests.
//
//   make_gamedata --out <dir>
//       <dir>/assets/default.xex            the synthetic game module, stored uncompressed
//       <dir>/assets/UI/Text/<language>.ini the five string tables
//   make_gamedata --module <file> [--compression none|basic] [--key <32 hex digits>]
//       one synthetic module; with a key its image is encrypted with that key
//
// Every file is written to a temporary name and renamed into place, so an interrupted build never
// leaves a torn file that a later build takes as current.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/xex/xex_module.h"
#include "tools/common/synthetic_module.h"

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
// sees it.
struct LanguageFile {
  const char* fileName;
  std::vector<std::u16string> values;
};
constexpr const char16_t* kStringKeys[] = {u"IDS_PLAY", u"IDS_OPTIONS", u"IDS_VISUALISER",
                                           u"IDS_CHOOSE_J_TRACK", u"IDS_RETURN_TO_ARCADE"};

std::vector<uint8_t> StringTableBytes(const LanguageFile& language) {
  std::u16string text;
  for (size_t i = 0; i < language.values.size(); ++i) {
    text += kStringKeys[i];
    text += u" = ";
    text += language.values[i];
    text += u"\r\n";
  }
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

bool WriteStringTables(const fs::path& textFolder) {
  const LanguageFile languages[] = {
      {"English.ini",
       {u"Play", u"Options", u"Visualiser", u"~~{J}~~ Select music", u"Return to Arcade"}},
      {"French.ini",
       {u"Jouer", u"Options", u"Visualiseur", u"~~{J}~~ Choisir la musique",
        u"Retour \u00E0 l'arcade"}},
      {"german.ini",
       {u"Spielen", u"Optionen", u"Visualisierung", u"~~{J}~~ Musik w\u00E4hlen",
        u"Zur\u00FCck zur Spielhalle"}},
      {"Italian.ini",
       {u"Gioca", u"Opzioni", u"Visualizzatore", u"~~{J}~~ Scegli la musica",
        u"Torna alla sala giochi"}},
      {"spanish.ini",
       {u"Jugar", u"Opciones", u"Visualizador", u"~~{J}~~ Elegir m\u00FAsica",
        u"Volver a los recreativos"}},
  };
  for (const LanguageFile& language : languages) {
    if (!WriteFileAtomically(textFolder / language.fileName, StringTableBytes(language))) {
      return false;
    }
  }
  return true;
}

bool WriteModule(const fs::path& path, const tools::XexStorage& storage) {
  std::string problem;
  const tools::XexModuleSpec spec = tools::SyntheticModuleSpec(problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "make_gamedata: the module data cannot be laid out: %s\n",
                 problem.c_str());
    return false;
  }
  return WriteFileAtomically(path, tools::WriteXex(spec, storage));
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_gamedata --out <dir>\n"
               "       make_gamedata --module <file> [--compression none|basic] [--key <hex>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<fs::path> out;
  std::optional<fs::path> module;
  tools::XexStorage storage;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--module" && hasValue) {
      module = argv[++i];
    } else if (arg == "--compression" && hasValue) {
      const std::string_view value = argv[++i];
      if (value == "none") {
        storage.compression = loom::xex::Compression::kNone;
      } else if (value == "basic") {
        storage.compression = loom::xex::Compression::kBasic;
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
  if (out.has_value() == module.has_value()) {
    return Usage();
  }
  if (module) {
    return WriteModule(*module, storage) ? 0 : 1;
  }
  // One step per kind of game data; the data that later parts of the game read (charts, sounds,
  // presets, fonts, scripts) gets a step of its own here.
  const fs::path assets = *out / "assets";
  const bool built = WriteModule(assets / "default.xex", tools::XexStorage{}) &&
                     WriteStringTables(assets / "UI" / "Text");
  return built ? 0 : 1;
}
