#include "game/module_data.h"

namespace game::md {
namespace {
ModuleData g_moduleData;
}

const ModuleData& Data() { return g_moduleData; }

void LoadSynthetic() {
#define FWK_MD_SCALAR(name, address, type, synthetic) g_moduleData.name = synthetic;
#define FWK_MD_ARRAY(name, address, type, count, ...) g_moduleData.name = {__VA_ARGS__};
#define FWK_MD_STRING(name, address, capacity, synthetic) g_moduleData.name = synthetic;
#define FWK_MD_WSTRING(name, address, capacity, synthetic) g_moduleData.name = synthetic;
#define FWK_MD_ALIAS(alias, name) g_moduleData.alias = g_moduleData.name;
#include "game/module_data/all.inc"
}

}  // namespace game::md
