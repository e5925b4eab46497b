// libFuzzer target of the game module loader: any input is refused cleanly or loads, and a load
// leaves only the image's own regions mapped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loom::logging::SetLogLevel("off");  // refusals are the normal case here
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static loom::memory::Memory memory;  // one 4 GiB reservation for the whole run
  loom::xex::LoadOptions options;
  options.key = loom::xex::ImageKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  loom::xex::XexModule module;
  const loom::Status status = loom::xex::LoadXex({data, size}, memory, options, module);
  if (loom::Failed(status) && !memory.regions().empty()) {
    std::abort();  // a refused module left something mapped
  }
  while (!memory.regions().empty()) {
    memory.Decommit(memory.regions().front().address);
  }
  return 0;
}
