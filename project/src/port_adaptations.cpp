#include "project/src/port_adaptations.h"

namespace fwk {

std::atomic<uint8_t> g_titleScreenActive{0};
std::atomic<uint8_t> g_hudActive{0};

}  // namespace fwk
