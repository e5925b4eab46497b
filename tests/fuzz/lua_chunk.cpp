// Feeds arbitrary bytes to the chunk converter. An output, converted back and converted again,
// must give the same bytes. No chunk is run: Lua 5.1 does not check hostile bytecode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/script/chunk_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  std::string error;
  const std::optional<game::ChunkFormat> source = game::ReadChunkHeader(input, &error);
  if (!source) return 0;
  for (const game::ChunkFormat& target : {game::HostChunkFormat(), game::ConsoleChunkFormat()}) {
    std::vector<uint8_t> converted;
    if (!game::ConvertChunk(input, {target, std::nullopt}, converted, &error)) continue;
    // Numbers may have been widened; from the converted form on, the trip is exact.
    const game::ChunkFormat other =
        target == game::HostChunkFormat() ? game::ConsoleChunkFormat() : game::HostChunkFormat();
    std::vector<uint8_t> there;
    std::vector<uint8_t> back;
    if (!game::ConvertChunk(converted, {other, std::nullopt}, there, &error)) continue;
    if (!game::ConvertChunk(there, {target, std::nullopt}, back, &error)) __builtin_trap();
    if (back != converted) __builtin_trap();
  }
  return 0;
}
