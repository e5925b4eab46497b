// Window icons come from the executable's resources or a file beside it: any bytes must give an
// image or a refusal, never a read outside them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/ui/icon_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto image = loom::ui::DecodeIconImage(std::span<const uint8_t>(data, size))) {
    // A decoded image always holds exactly its pixels.
    if (!image->IsValid()) {
      __builtin_trap();
    }
  }
  return 0;
}
