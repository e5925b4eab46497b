// runtime/xex: the game module loader. Reads an XEX2 module (stored uncompressed, with basic
// block compression or with normal (LZX) compression in a chain of blocks with SHA-1 digests,
// optionally AES-128-CBC encrypted with a key the caller gives), maps its PE
// image at the load address into the console address space with per-section protection, and
// describes what it loaded: title, sections by name, import entries by library and ordinal.
// Every size and offset is checked before it is read; a file that is malformed, truncated or
// unsupported gives a failure status and one log line saying what is wrong, and leaves nothing
// mapped.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/status.h"
#include "runtime/xex/xex_format.h"

namespace loom::memory {
class Memory;
}

namespace loom::xex {

using ImageKey = std::array<uint8_t, 16>;

enum class SectionKind : uint8_t { kReadOnly, kCode, kWritable, kZeroFilled };
enum class ImportKind : uint8_t { kVariable, kThunk };

struct Section {
  std::string name;
  uint32_t address = 0;
  uint32_t size = 0;
  SectionKind kind = SectionKind::kReadOnly;
};

struct ImportEntry {
  uint32_t address = 0;  // the entry in the image that the runtime binds
  uint16_t ordinal = 0;
  ImportKind kind = ImportKind::kThunk;
};

struct ImportLibrary {
  std::string name;
  uint32_t id = 0;
  uint32_t version = 0;
  uint32_t minVersion = 0;
  std::vector<ImportEntry> entries;
};

struct ExecutionInfo {
  uint32_t mediaId = 0;
  uint32_t version = 0;
  uint32_t baseVersion = 0;
  uint32_t titleId = 0;
  uint8_t platform = 0;
  uint8_t executableType = 0;
  uint8_t discNumber = 0;
  uint8_t discCount = 0;
};

// What a loaded module is. Addresses are console addresses.
struct XexModule {
  std::string name;
  uint32_t moduleFlags = 0;
  uint32_t imageFlags = 0;
  uint32_t loadAddress = 0;
  uint32_t imageSize = 0;
  uint32_t entryPoint = 0;  // 0 when the module names none
  Encryption encryption = Encryption::kNone;
  Compression compression = Compression::kNone;
  ExecutionInfo execution;
  std::vector<Section> sections;
  std::vector<ImportLibrary> imports;

  const Section* FindSection(std::string_view sectionName) const;
  const ImportLibrary* FindLibrary(std::string_view libraryName) const;
  // The entry of `kind` for `ordinal` in the library named `libraryName`, or null.
  const ImportEntry* FindImport(std::string_view libraryName, uint16_t ordinal,
                                ImportKind kind = ImportKind::kThunk) const;
};

struct LoadOptions {
  std::string name = "default.xex";  // names the module's memory regions and log lines
  // The image's own AES-128 key (the `xex_image_key` setting); needed only for encrypted images.
  std::optional<ImageKey> key;
};

// Loads the module held in `file` into `memory`. On success `module` describes it and its image
// is mapped; on failure nothing is mapped and `module` is left as it was.
Status LoadXex(std::span<const uint8_t> file, memory::Memory& memory, const LoadOptions& options,
               XexModule& module);

// Reads the file at `path` whole and loads it as above.
Status LoadXexFile(const std::filesystem::path& path, memory::Memory& memory,
                   const LoadOptions& options, XexModule& module);

// Turns the hex text of an image key (32 hex digits; empty means no key) into a key.
Status ParseImageKey(std::string_view text, std::optional<ImageKey>& key);

}  // namespace loom::xex
