// The system's font configuration picks the file: the closest bold sans-serif face it has for
// the Windows font's family.
#include <fontconfig/fontconfig.h>

#include <system_error>

#include "project/src/title_font.h"

namespace fwk {

namespace {

// Returns the file of fontconfig's closest match, which may belong to another family than the one
// asked for. The configuration is loaded for this call alone and destroyed before the return.
std::filesystem::path FindFontFile(const char* name) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::filesystem::path found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  if (pattern) {
    // Both substitutions must come before the match: they add the configured aliases and fill in
    // what the name leaves open.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        // The string belongs to the match, so the path copies it before the match is destroyed.
        found = reinterpret_cast<const char*>(file);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  std::error_code error;
  if (found.empty() || !std::filesystem::is_regular_file(found, error)) return {};
  return found;
}

}  // namespace

std::filesystem::path FindTitleFontFile() { return FindFontFile("Segoe UI,sans-serif:bold"); }

std::filesystem::path FindInterfaceFontFile() { return FindFontFile("DejaVu Sans,sans-serif"); }

}  // namespace fwk
