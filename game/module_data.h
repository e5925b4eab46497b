// game/module_data.h: every constant, string, table and start value that the game takes from the
// game module, declared once, and the native constant block that game code reads them from.
//
// Each subsystem lists its entries in game/module_data/<subsystem>.inc, and
// game/module_data/manifest.inc lists those files in subsystem order. One line per entry:
//   FWK_MD_SCALAR(name, address, type, synthetic)          type: an arithmetic type
//   FWK_MD_ARRAY(name, address, type, count, synthetic...) count values of type; values not
//                                                          listed are zero
//   FWK_MD_STRING(name, address, capacity, "synthetic")    NUL-terminated text, capacity bytes
//   FWK_MD_WSTRING(name, address, capacity, u"synthetic")  UTF-16 text in console order,
//                                                          capacity code units
//   FWK_MD_RECORD(name, address, type, initialisers...) a record of the native type, laid out
//                                                          by its field codec
//                                                          (module_data/codec.h); synthetic value
//                                                          type{initialisers...}
// A family, an indexed group read as `Data().name[i]` (std::array), is one FAMILY line and one
// item line per index, each item with its own address:
//   FWK_MD_FAMILY(name, type, count)                       type: arithmetic, std::string, record
//   FWK_MD_SCALAR_ITEM(name, index, address, synthetic)
//   FWK_MD_STRING_ITEM(name, index, address, capacity, "synthetic")
//   FWK_MD_RECORD_ITEM(name, index, address, initialisers...)
// and a table of console pointers to text reads as the text it points at (`Data().name[i]`);
// the synthetic table points at the items of a family of strings, which it follows:
//   FWK_MD_POINTER_TABLE(name, address, count, family)
// Two further lines follow the entry they name:
//   FWK_MD_ALIAS(alias, name)      another role of the same address, with a copy of its value
//   FWK_MD_NATURAL(name, "reason") the synthetic value is the natural one, not a distinct one
//
// `address` is the console address in the game module, or FWK_MD_STAND_IN(address) for an
// address in [kStandInBase, kStandInEnd) taken while the real one is not known; once it is, the
// entry moves there. A module without the synthetic marker (game/module_data/manifest.h) is the
// real one: its stand-in entries keep their synthetic values and the load warns how many do.
// `synthetic` is the test value that tools/make_gamedata writes there; the real module supplies
// the real value. Game code reads `game::md::Data().name`, filled once from the mapped module
// (LoadFromImage) or, in tests, from the synthetic values (LoadSynthetic). Entries lie inside the
// module image and never overlap: a string occupies its whole capacity.
//
// Synthetic values of four bytes or more differ byte for byte, so a test that reads the wrong
// entry fails, unless the entry says FWK_MD_NATURAL; entries of fewer bytes are flags and small
// counters and start clear, as a fresh game expects.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The record types the block holds.
#include "game/audio/sound_route_record.h"
#include "game/auxlib/module_records.h"
#include "game/foundation/firework_preset_record.h"
#include "game/module_data/manifest.h"
#include "runtime/status.h"

namespace game::md {

struct ModuleData {
#define FWK_MD_LIST "game/module_data/manifest.inc"
#include "game/module_data/declare.inc"
#undef FWK_MD_LIST
};

using EntryInfo = Entry<ModuleData>;

// The game's manifest: its entries in list order, aliases, families and pointer tables.
const Manifest<ModuleData>& GameManifest();
std::span<const EntryInfo> Entries();
std::span<const AliasInfo> Aliases();
const EntryInfo* FindEntry(std::string_view name);

// The values the synthetic module holds, and one entry's bytes as the image holds them.
const ModuleData& Synthetic();
std::vector<uint8_t> SyntheticBytes(const EntryInfo& entry);

// The first problem of the manifest's layout (an entry outside the module image, two entries
// sharing bytes, a family item missing), named with the entries concerned; empty when there is
// none.
std::string LayoutProblem();

// The constant block. Zero values until one of the loads below has run.
const ModuleData& Data();

// Fills the block from the mapped module. Every entry must lie in mapped memory (stand-ins of a
// real module excepted) and every pointer table point at text; the first that does not is
// logged and returned in `problem` (when given), the status is a failure and the block keeps
// its previous values.
loom::Status LoadFromImage(const loom::memory::Memory& memory, std::string* problem = nullptr);

// Fills the block with the synthetic values, for tests that need no image.
void LoadSynthetic();

}  // namespace game::md
