// game/script/chunk_converter.h: compiled Lua 5.1 chunks between byte layouts. The archive
// holds chunks in the console's layout (big-endian, 4-byte int, size_t and instruction, 8-byte
// numbers, or 4-byte numbers the loader widens); the host's Lua reads only its own. One walker
// of the function layout serves both directions: the loader converts console chunks to the
// host's, the data builder the other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace game {

struct ChunkFormat {
  bool bigEndian = false;
  uint8_t intSize = 4;
  uint8_t sizeTSize = 8;
  uint8_t instructionSize = 4;
  uint8_t numberSize = 8;

  bool operator==(const ChunkFormat&) const = default;
};

// The layout this process's Lua loads.
ChunkFormat HostChunkFormat();
// The console's layout with 8-byte numbers (what the data builder writes).
ChunkFormat ConsoleChunkFormat();

// Whether bytes start a compiled chunk rather than source text.
bool IsBinaryChunk(std::span<const uint8_t> chunk);

// "unsupported chunk header [1B 4C ...]": the header's bytes quoted for an error line.
std::string ChunkHeaderText(std::span<const uint8_t> chunk);

// Reads the 12-byte header. Null with `error` set when it is not a Lua 5.1 header with
// floating-point numbers of 4 or 8 bytes and sizes the walker handles.
std::optional<ChunkFormat> ReadChunkHeader(std::span<const uint8_t> chunk, std::string* error);

struct ChunkConversion {
  ChunkFormat target;
  // When set, the main function's source name becomes this text (e.g. "@Main\\TitleScreen.lua").
  std::optional<std::string> mainSource;
  // The output may not grow past this many bytes.
  size_t maxOutput = 16u << 20;
};

// Converts a whole binary chunk to `conversion.target`, appending to `out` (cleared first).
// Every count and length is checked against the bytes left before anything is allocated, and
// functions nest at most 200 deep. On failure `out` is unspecified and `error` says where.
// Narrowing numbers (8 to 4 bytes) and a size that does not fit the target's size_t fail.
bool ConvertChunk(std::span<const uint8_t> chunk, const ChunkConversion& conversion,
                  std::vector<uint8_t>& out, std::string* error);

}  // namespace game
