#include <atomic>

#include "game/foundation/not_built_yet.h"
#include "game/script/port_hooks.h"

namespace game {
namespace {

constexpr std::string_view kPort = "port";

// The hooks run on every script load and every piece of it: the notice is given once, without
// the notices' lock on every call.
void NoteOnce(std::atomic<bool>& noted, std::string_view service) {
  if (!noted.load(std::memory_order_relaxed) && !noted.exchange(true)) NotBuiltYet(kPort, service);
}

std::atomic<bool> g_beginNoted{false};
std::atomic<bool> g_readNoted{false};
std::atomic<bool> g_patchNoted{false};
std::atomic<bool> g_endNoted{false};

}  // namespace

std::optional<std::string> BeginUiScript(std::string_view) {
  NoteOnce(g_beginNoted, "BeginUiScript");
  return std::nullopt;
}

bool ReadPatchedScriptChunk(uint8_t*, size_t* count) {
  NoteOnce(g_readNoted, "ReadPatchedScriptChunk");
  *count = 0;
  return false;
}

void PatchScriptChunk(uint8_t*, size_t) { NoteOnce(g_patchNoted, "PatchScriptChunk"); }

void EndUiScript() { NoteOnce(g_endNoted, "EndUiScript"); }

}  // namespace game
