// game/module_data.h: constants, strings and start values the game takes from its module.
// Interim form until the module-data mechanism lands: the same declarations and accessor,
// filled from the synthetic values only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace game::md {

struct ModuleData {
#define FWK_MD_SCALAR(name, address, type, synthetic) type name{};
#define FWK_MD_ARRAY(name, address, type, count, ...) std::array<type, count> name{};
#define FWK_MD_STRING(name, address, capacity, synthetic) std::string name;
#define FWK_MD_WSTRING(name, address, capacity, synthetic) std::u16string name;
#define FWK_MD_ALIAS(alias, name) decltype(name) alias{};
#include "game/module_data/all.inc"
#undef FWK_MD_SCALAR
#undef FWK_MD_ARRAY
#undef FWK_MD_STRING
#undef FWK_MD_WSTRING
#undef FWK_MD_ALIAS
};

const ModuleData& Data();
void LoadSynthetic();

}  // namespace game::md
