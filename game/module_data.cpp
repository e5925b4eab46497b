/*
 * Expands the manifest list into tables and ties them to a single ModuleData block. Lookups and
 * layout checks go through the manifest, while the two loads write the block that Data() hands
 * out.
 */
#include "game/module_data.h"

#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include "game/module_data/load.h"
#include "game/module_data/synthetic.h"

namespace game::md {
namespace game_manifest {

#define FWK_MD_LIST "game/module_data/manifest.inc"
#define FWK_MD_DATA ModuleData
#include "game/module_data/define.inc"
#undef FWK_MD_DATA
#undef FWK_MD_LIST

ModuleData& Storage() {
  // Built on the first call and never replaced: a load assigns into this same object, so
  // references from Data() stay valid but their values change.
  static ModuleData data;
  return data;
}

}  // namespace game_manifest

const Manifest<ModuleData>& GameManifest() { return game_manifest::kManifest; }

std::span<const EntryInfo> Entries() { return GameManifest().entries; }

std::span<const AliasInfo> Aliases() { return GameManifest().aliases; }

const EntryInfo* FindEntry(std::string_view name) { return GameManifest().Find(name); }

const ModuleData& Synthetic() { return GameManifest().synthetic(); }

std::vector<uint8_t> SyntheticBytes(const EntryInfo& entry) {
  return EntryBytes(entry, Synthetic());
}

std::string LayoutProblem() { return ManifestProblem(GameManifest()); }

const ModuleData& Data() { return game_manifest::Storage(); }

loom::Status LoadFromImage(const loom::memory::Memory& memory, std::string* problem) {
  return LoadManifest(GameManifest(), memory, game_manifest::Storage(), problem);
}

// Copies the synthetic block, so later changes to the storage leave SyntheticBytes' source as it
// was.
void LoadSynthetic() { game_manifest::Storage() = Synthetic(); }

}  // namespace game::md
