// Window icons come from the executable's resources or a file beside it: any bytes must give an
// image or a refusal, never a read outside them.
#include "runtime/ui/icon_image.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto image = loom::ui::DecodeIconImage(std::span<const uint8_t>(data, size))) {
    // A decoded image always holds exactly its pixels.
    if (!image->IsValid()) {
      __builtin_trap();
    }
  }
  return 0;
}
