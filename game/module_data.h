// game/module_data.h: every constant, string, table and start value that the game takes from the
// game module, declared once, and the native constant block that game code reads them from.
//
// Each subsystem lists its entries in an X-macro file game/module_data/<area>.inc, one line each:
//   FWK_MD_SCALAR(name, address, type, synthetic)          type: an arithmetic type
//   FWK_MD_ARRAY(name, address, type, count, synthetic...) count values of type; values not
//                                                          listed are zero
//   FWK_MD_STRING(name, address, capacity, "synthetic")    NUL-terminated text, capacity bytes
//   FWK_MD_WSTRING(name, address, capacity, u"synthetic")  UTF-16 text in console order,
//                                                          capacity code units
//   FWK_MD_ALIAS(alias, name)                              another role of the same address; it
//                                                          follows the entry it names
// `address` is the console address in the game module; `synthetic` is the distinct test value that
// tools/make_gamedata writes there (the real module supplies the real value). Game code reads
// `game::md::Data().name`, filled once from the mapped module (LoadFromImage) or, in tests, from
// the synthetic values (LoadSynthetic). Entries lie inside the module image and never overlap:
// a string occupies its whole capacity. Aliases carry a copy of the value of the entry they name.
//
// Stand-in addresses: an entry whose console address is not known takes an address in
// [kStandInBase, kStandInEnd) and ends its line with the comment `// stand-in address`. The range
// is the tail of the code range's last 64 KiB page: code ends at 0x82196B0C and writable data
// begins at 0x821A0000, and the module keeps nothing there but the code page's padding. Once the
// real address is known, the entry moves there and the comment goes.
#if defined(FWK_MD_SCALAR)
// Re-entered by an expander that has defined the five FWK_MD_* macros: the manifest files, one
// line each, in subsystem order: an alias follows the entry it names, and a later subsystem's
// file aliases constants of an earlier one. A missing file is a compile error.
// clang-format off
#include "game/module_data/host.inc"
#include "game/module_data/foundation.inc"
#include "game/module_data/flow.inc"
#include "game/module_data/online.inc"
#include "game/module_data/runtime_test.inc"
// clang-format on
#else
#ifndef GAME_MODULE_DATA_H_
#define GAME_MODULE_DATA_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/status.h"

namespace loom::memory {
class Memory;
}

namespace game::md {

inline constexpr uint32_t kImageBase = 0x82000000u;
inline constexpr uint32_t kImageSize = 0x00320000u;
inline constexpr uint32_t kStandInBase = 0x82197000u;
inline constexpr uint32_t kStandInEnd = 0x821A0000u;

struct ModuleData {
#define FWK_MD_SCALAR(name, address, type, synthetic) type name{};
#define FWK_MD_ARRAY(name, address, type, count, ...) std::array<type, count> name{};
#define FWK_MD_STRING(name, address, capacity, synthetic) std::string name;
#define FWK_MD_WSTRING(name, address, capacity, synthetic) std::u16string name;
#define FWK_MD_ALIAS(alias, name) decltype(name) alias{};
#include "game/module_data.h"
#undef FWK_MD_SCALAR
#undef FWK_MD_ARRAY
#undef FWK_MD_STRING
#undef FWK_MD_WSTRING
#undef FWK_MD_ALIAS
};

enum class EntryKind : uint8_t { kScalar, kArray, kString, kWString };

// One entry as the image holds it. Aliases have no description of their own.
struct EntryInfo {
  std::string_view name;
  uint32_t address = 0;
  uint32_t size = 0;  // bytes the entry occupies in the image
  EntryKind kind = EntryKind::kScalar;
  // Writes the entry's member of `data` in console order into `out` (size bytes).
  void (*encode)(const ModuleData& data, uint8_t* out) = nullptr;
  // Reads the entry's member of `data` from `in` (size bytes in console order).
  void (*decode)(ModuleData& data, const uint8_t* in) = nullptr;
};

struct AliasInfo {
  std::string_view alias;
  std::string_view name;
};

// The entries in manifest order, and the aliases.
std::span<const EntryInfo> Entries();
std::span<const AliasInfo> Aliases();
const EntryInfo* FindEntry(std::string_view name);

// The values the synthetic module holds, and one entry's bytes as the image holds them.
const ModuleData& Synthetic();
std::vector<uint8_t> SyntheticBytes(const EntryInfo& entry);

// The first problem of the manifest's layout (an entry outside the module image, two entries
// sharing bytes), named with both entries; empty when there is none.
std::string LayoutProblem();

// The constant block. Zero values until one of the loads below has run.
const ModuleData& Data();

// Fills the block from the mapped module. Every entry must lie in mapped memory; the first one
// that does not is logged with its name and address and returned in `problem` (when given), the
// status is a failure and the block keeps its previous values.
loom::Status LoadFromImage(const loom::memory::Memory& memory, std::string* problem = nullptr);

// Fills the block with the synthetic values, for tests that need no image.
void LoadSynthetic();

}  // namespace game::md

#endif  // GAME_MODULE_DATA_H_
#endif  // FWK_MD_SCALAR
