#include "game/foundation/not_built_yet.h"
#include "game/script/port_hooks.h"

namespace game {
namespace {
constexpr std::string_view kPort = "port";
}

std::optional<std::string> BeginUiScript(std::string_view) {
  NotBuiltYet(kPort, "BeginUiScript");
  return std::nullopt;
}

bool ReadPatchedScriptChunk(uint8_t*, size_t* count) {
  NotBuiltYet(kPort, "ReadPatchedScriptChunk");
  *count = 0;
  return false;
}

void PatchScriptChunk(uint8_t*, size_t) { NotBuiltYet(kPort, "PatchScriptChunk"); }

void EndUiScript() { NotBuiltYet(kPort, "EndUiScript"); }

}  // namespace game
