// No Direct3D 12 outside Windows: "auto" falls to Vulkan.
#include "project/src/display_settings.h"

namespace fwk {

bool IsD3D12Available() { return false; }

}  // namespace fwk
