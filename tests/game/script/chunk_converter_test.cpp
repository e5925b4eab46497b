/*
 * Checks that compiled Lua 5.1 chunks can be converted between the host's layout and the console's
 * big-endian one without changing their meaning. Good chunks come either from the host's compiler
 * or from a builder that writes them byte by byte, which gives an input that doesn't depend on the
 * converter. Converted chunks are compared byte for byte after a trip both ways, or run in a new
 * Lua state. Bad ones are made by changing bytes of the hand-made chunk at offsets that follow
 * from its layout, so the builder and those offsets must change together.
 */
#include "game/script/chunk_converter.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <lua.hpp>

#include "runtime/memory/endian.h"
#include "tests/game/script/script_fixture.h"

namespace game {
namespace {

using testing::CompileHost;

// A big-endian chunk written by hand: return 42 (with the number stored in `numberSize` bytes).
std::vector<uint8_t> HandMadeReturn42(uint8_t numberSize) {
  // The 12-byte header: four signature bytes, version, format, byte order (0 is big-endian), the
  // sizes of int, size_t, instruction and number, and the integral flag. Other tests read or
  // change bytes 6, 8, 10 and 11 by position.
  std::vector<uint8_t> chunk = {0x1B, 'L', 'u', 'a', 0x51, 0, 0, 4, 4, 4, numberSize, 0};
  auto u32 = [&](uint32_t value) {
    uint8_t bytes[4];
    loom::memory::WriteBE32(bytes, value);
    chunk.insert(chunk.end(), bytes, bytes + 4);
  };
  // A string is stored as its length and then its bytes, so a length of 0 means no string and
  // nothing follows it.
  u32(0);                                   // no source name
  u32(0);                                   // linedefined
  u32(0);                                   // lastlinedefined
  chunk.insert(chunk.end(), {0, 0, 2, 2});  // nups, params, vararg, stack
  u32(3);
  u32(0x00000001);  // LOADK 0 0
  u32(0x0100001E);  // RETURN 0 2
  u32(0x0080001E);  // RETURN 0 1
  u32(1);
  chunk.push_back(3);  // a number constant
  if (numberSize == 4) {
    u32(std::bit_cast<uint32_t>(42.0f));
  } else {
    const uint64_t bits = std::bit_cast<uint64_t>(42.0);
    // The high half goes first, as big-endian order requires: 42.0 is 0x4045000000000000, written
    // as 0x40450000 and then 0.
    u32(static_cast<uint32_t>(bits >> 32));
    u32(static_cast<uint32_t>(bits));
  }
  u32(0);  // functions
  u32(0);  // line info
  u32(0);  // locals
  u32(0);  // upvalues
  return chunk;
}

double RunHostChunk(const std::vector<uint8_t>& chunk) {
  lua_State* state = luaL_newstate();
  // Remains -1 if the chunk fails to load or to run, so a caller expecting 42 sees either failure.
  // The state opens no libraries, so chunks run here can use only the bare language.
  double result = -1.0;
  if (luaL_loadbuffer(state, reinterpret_cast<const char*>(chunk.data()), chunk.size(), "=t") ==
          0 &&
      lua_pcall(state, 0, 1, 0) == 0) {
    result = lua_tonumber(state, -1);
  }
  lua_close(state);
  return result;
}

TEST(ChunkConverter, HostToConsoleAndBackGivesTheSameBytes) {
  // Between them the sources cover nested functions, an upvalue, varargs, every kind of constant,
  // a number too large for a 4-byte float, and a string with a zero byte inside that has to be
  // copied by length.
  const std::vector<std::string> sources = {
      "return 42",
      "local t = {1.5, 'two', true, nil}\nfunction f(a, ...) return function() return a end end",
      "for i = 1, 10 do local s = string.rep('x', i) end\nreturn -0.25, 1e300, 'a\\0b'",
  };
  for (const std::string& source : sources) {
    const std::vector<uint8_t> host = CompileHost(source, "Main\\Test.lua");
    std::vector<uint8_t> console;
    std::vector<uint8_t> back;
    std::string error;
    ASSERT_TRUE(ConvertChunk(host, {ConsoleChunkFormat(), std::nullopt}, console, &error)) << error;
    EXPECT_EQ(console[6], 0) << "big-endian";
    EXPECT_EQ(console[8], 4) << "4-byte size_t";
    ASSERT_TRUE(ConvertChunk(console, {HostChunkFormat(), std::nullopt}, back, &error)) << error;
    EXPECT_EQ(back, host) << source;
  }
}

// Every screen script of the data build survives the trip to the console's layout and back.
TEST(ChunkConverter, EverySyntheticScriptMakesTheTripUnchanged) {
  const std::filesystem::path folder =
      std::filesystem::path(FWK_SOURCE_DIR) / "tools" / "make_gamedata" / "scripts";
  size_t scripts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".lua") continue;
    SCOPED_TRACE(entry.path().string());
    // Binary mode keeps line endings as they are in the file, so the compiler sees its exact
    // bytes.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<uint8_t> host = CompileHost(source, entry.path().filename().string());
    std::vector<uint8_t> console;
    std::vector<uint8_t> back;
    std::string error;
    ASSERT_TRUE(ConvertChunk(host, {ConsoleChunkFormat(), std::nullopt}, console, &error)) << error;
    ASSERT_TRUE(ConvertChunk(console, {HostChunkFormat(), std::nullopt}, back, &error)) << error;
    EXPECT_EQ(back, host);
    ++scripts;
  }
  // If the folder held no scripts the loop would check nothing and still pass, so a minimum number
  // is required.
  EXPECT_GE(scripts, 12u) << "the boot, init and screen scripts";
}

TEST(ChunkConverter, AHandMadeConsoleChunkLoadsAndRuns) {
  for (uint8_t numberSize : {uint8_t{8}, uint8_t{4}}) {
    std::vector<uint8_t> host;
    std::string error;
    ASSERT_TRUE(
        ConvertChunk(HandMadeReturn42(numberSize), {HostChunkFormat(), std::nullopt}, host, &error))
        << error;
    EXPECT_EQ(host[10], 8) << "4-byte numbers are widened";
    EXPECT_EQ(RunHostChunk(host), 42.0);
  }
}

TEST(ChunkConverter, TheMainSourceCanBeRenamed) {
  std::vector<uint8_t> console;
  std::string error;
  // The replacement takes the place of the main function's source name; the other conversions pass
  // std::nullopt and keep theirs. The strings differ in length, so the stored length has to change
  // as well.
  ASSERT_TRUE(ConvertChunk(CompileHost("return 1", "/build/path/x.lua"),
                           {ConsoleChunkFormat(), std::string("@Main\\X.lua")}, console, &error));
  const std::string text(console.begin(), console.end());
  EXPECT_NE(text.find("@Main\\X.lua"), std::string::npos);
  EXPECT_EQ(text.find("/build/path"), std::string::npos);
}

TEST(ChunkConverter, BadChunksAreRefusedWithTheReason) {
  std::vector<uint8_t> integral = HandMadeReturn42(8);
  integral[11] = 1;
  std::vector<uint8_t> cut = HandMadeReturn42(8);
  // The chunk ends with a 4-byte upvalue count, so taking off 3 bytes leaves that count with a
  // single byte.
  cut.resize(cut.size() - 3);
  std::vector<uint8_t> hugeCount = HandMadeReturn42(8);
  // After the 12-byte header come the source length and two line numbers (12 bytes) and four
  // single bytes, which puts the instruction count at offset 28.
  loom::memory::WriteBE32(hugeCount.data() + 12 + 16, 0x7FFFFFFF);  // the instruction count
  std::vector<uint8_t> trailing = HandMadeReturn42(8);
  trailing.push_back(0);
  std::vector<uint8_t> badTag = HandMadeReturn42(8);
  // From offset 28, skip the instruction count (4), three instructions (12) and the constant count
  // (4) to reach the type byte at 48.
  badTag[12 + 16 + 4 + 12 + 4] = 9;  // the constant's type
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;
    const char* reason;
  } cases[] = {
      {"integral numbers", integral, "integral"},
      {"a cut chunk", cut, "ends early"},
      {"a count larger than the bytes left", hugeCount, "count"},
      {"bytes after the main function", trailing, "after the main function"},
      {"an unknown constant type", badTag, "unknown type"},
      {"text", {'r', 'e', 't', 'u', 'r', 'n', ' ', '4', '2', ' ', ' ', ' '}, "not a Lua 5.1 chunk"},
  };
  // The reason is matched by a fragment, so each chunk must fail for its own fault. The text case
  // is 12 bytes long, as long as a header, so that its signature is what gets it refused and not
  // its length.
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(ConvertChunk(c.chunk, {HostChunkFormat(), std::nullopt}, out, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(ChunkConverter, DeepNestingConvertsAndOutputIsBounded) {
  std::string deep = "return 1";
  // Each turn wraps the source in one more function, giving fifty functions nested inside the main
  // one.
  for (int i = 0; i < 50; ++i) deep = "local function f() " + deep + " end";
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(
      ConvertChunk(CompileHost(deep, "d"), {ConsoleChunkFormat(), std::nullopt}, out, &error))
      << error;

  ChunkConversion small{ConsoleChunkFormat(), std::nullopt};
  // The header takes 12 bytes and the 29-character constant with its closing zero another 30, so
  // the output passes 40 bytes whatever else it holds.
  small.maxOutput = 40;
  EXPECT_FALSE(
      ConvertChunk(CompileHost("return 'a long enough string constant'", "s"), small, out, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace game
