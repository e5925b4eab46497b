// The process entry of the flarewick executable. Until the host application exists it loads the
// game module from the game data root and reports what it loaded:
//   flarewick --game_data_root=<dir> [--xex_image_key=<32 hex digits>]
//   flarewick <dir>
// It exits with 0 when the module loaded; otherwise it prints the loader's status and exits with 1
// (an exit code cannot carry a 32-bit status).
#include <fmt/core.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"

namespace {

const char* SectionKindName(loom::xex::SectionKind kind) {
  switch (kind) {
    case loom::xex::SectionKind::kCode:
      return "code";
    case loom::xex::SectionKind::kWritable:
      return "writable data";
    case loom::xex::SectionKind::kZeroFilled:
      return "zero-filled data";
    case loom::xex::SectionKind::kReadOnly:
      break;
  }
  return "read-only data";
}

void Report(const loom::xex::XexModule& module) {
  fmt::print("Loaded {}: title {:08X}, media {:08X}, version {:08X}\n", module.name,
             module.execution.titleId, module.execution.mediaId, module.execution.version);
  fmt::print("  image {:08X}, 0x{:X} bytes, entry {:08X}\n", module.loadAddress, module.imageSize,
             module.entryPoint);
  for (const loom::xex::Section& section : module.sections) {
    fmt::print("  section {:<8} {:08X} 0x{:06X} bytes  {}\n", section.name, section.address,
               section.size, SectionKindName(section.kind));
  }
  for (const loom::xex::ImportLibrary& library : module.imports) {
    fmt::print("  imports {} ({} entries)\n", library.name, library.entries.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kRootFlag = "--game_data_root=";
  constexpr std::string_view kKeyFlag = "--xex_image_key=";
  std::string root;
  std::string keyText;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kRootFlag.size()) == kRootFlag) {
      root = arg.substr(kRootFlag.size());
    } else if (arg.substr(0, kKeyFlag.size()) == kKeyFlag) {
      keyText = arg.substr(kKeyFlag.size());
    } else if (!arg.starts_with("--")) {
      root = arg;
    }
  }
  if (root.empty()) {
    fmt::print(stderr, "--game_data_root was not provided.\n");
    return 1;
  }
  loom::xex::LoadOptions options;
  if (const loom::Status status = loom::xex::ParseImageKey(keyText, options.key);
      loom::Failed(status)) {
    fmt::print(stderr, "--xex_image_key is not usable: {:08X}\n", status);
    return 1;
  }
  loom::Memory memory;
  loom::xex::XexModule module;
  const loom::Status status =
      loom::xex::LoadXexFile(std::filesystem::path(root) / "default.xex", memory, options, module);
  if (loom::Failed(status)) {
    fmt::print(stderr, "Failed to load XEX ({}): {:08X}\n", "game:\\default.xex", status);
    return 1;
  }
  Report(module);
  return 0;
}
