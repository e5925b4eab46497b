// Feeds arbitrary bytes to the scripted chart parser and checks what it accepts.
#include "game/fireworks/chart_script.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  game::ChartScriptError error;
  const auto script = game::ParseChartScript(text, &error);
  if (!script) return error.line >= 1 ? 0 : 1;
  for (const game::ChartScriptShell& shell : script->shells) {
    if (!(shell.flight > 0.0f) || !std::isfinite(shell.launch)) return 1;
  }
  return 0;
}
