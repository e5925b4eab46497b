// game/script/port_hooks.h: the port's hooks in the script loader. The port may load another
// script in place of a requested one, stream replacement text, or patch the bytes of a script
// as they are read (keeping their count); the loader relies only on that contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// Starts the port's per-script state; a name to load instead, or none.
std::optional<std::string> BeginUiScript(std::string_view name);
// When the port streams replacement text: up to 512 bytes into `buffer`, `count` set (0 once
// the text is used up), true. Otherwise false.
bool ReadPatchedScriptChunk(uint8_t* buffer, size_t* count);
// May change the `count` bytes just read, in place. They follow the chunk's earlier bytes in
// one buffer (the loader gathers each script whole), so a key split between two reads can be
// finished.
void PatchScriptChunk(uint8_t* buffer, size_t count);
// Ends the per-script state.
void EndUiScript();

}  // namespace game
