// The font file is read once at start-up: bytes that do not hold what their counts say must be
// refused before anything is allocated for them, and a loaded face must be safe to lay out.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "game/module_data.h"
#include "game/ui/text_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded =
      (game::md::LoadSynthetic(), spdlog::set_level(spdlog::level::off), true);
  (void)loaded;
  auto renderer = std::make_unique<game::TextRenderer>();
  if (!renderer->LoadFontBytes(std::span<const uint8_t>(data, size))) return 0;
  if (renderer->faceCount > game::kFontFaceCount) __builtin_trap();
  for (uint32_t i = 0; i < renderer->faceCount; ++i) {
    renderer->MeasureText(u"AV To 0123 ~~/n~~", static_cast<int32_t>(i), 20.0f, 1.0f);
  }
  return 0;
}
