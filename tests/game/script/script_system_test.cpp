/*
 * Checks how the script system loads, runs and guards Lua code held in an archive. A case builds
 * an archive, creates the script state over it, either through Start or from bytes it has laid out
 * or damaged itself, runs scripts, and then looks at return codes, Lua globals and captured log
 * lines. A log capture has to exist before the step whose lines are wanted. Stack heights are
 * compared around failures, because a value left behind would stay on the shared state's stack.
 * The last case checks the table getters and setters on a plain Lua state of its own, without the
 * fixture.
 */
#include "game/script/script_system.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>

#include "game/foundation/lua_table.h"
#include "game/script/ui_lock.h"
#include "runtime/memory/endian.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using fwk::test::CategoryCapture;
using testing::ArchiveOf;
using testing::ScriptTest;

bool AnyContains(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line holding the text twice
// still counts once.
size_t CountContaining(const std::vector<std::string>& lines, std::string_view text) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.find(text) != std::string::npos;
  return count;
}

TEST_F(ScriptTest, ArchiveLookupFoldsOnlyAsciiCapitals) {
  Start({{"Options\\Main.lua", "runs = (runs or 0) + 1"}});
  ScriptArchive& archive = Scripts().archive();
  EXPECT_GE(archive.Find("options\\main.lua"), 0);
  EXPECT_EQ(archive.Find("OPTIONS\\MAIN.LUA"), archive.Find("Options\\Main.lua"));
  // Folding covers letter case alone: a forward slash does not match the backslash in the stored
  // name, and a name one character short is no match either.
  EXPECT_EQ(archive.Find("Options/Main.lua"), -1);
  EXPECT_EQ(archive.Find("Options\\Main.lu"), -1);

  // Loading twice runs the script twice from its first byte.
  EXPECT_EQ(Scripts().RunFile("options\\main.lua"), 0);
  EXPECT_EQ(Scripts().RunFile("Options\\Main.lua"), 0);
  // The script adds 1 to a global that starts as nil, so two runs on the same state give (0 + 1) +
  // 1 = 2.
  EXPECT_EQ(Global("runs"), 2.0);
}

TEST_F(ScriptTest, AMissingNameIsALoadErrorNamingIt) {
  Start({{"A.lua", "a = 1"}});
  CategoryCapture capture("script");
  // Running A.lua first shows that the archive and state work, so the failure of B.lua below can
  // come from its name alone.
  EXPECT_EQ(Scripts().RunFile("A.lua"), 0) << "A.lua itself loads";
  const int top = lua_gettop(L());
  EXPECT_NE(Scripts().RunFile("B.lua"), 0);
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_TRUE(AnyContains(capture.Texts(), "no script B.lua"));
}

TEST_F(ScriptTest, TheBootScriptSeesABareState) {
  CategoryCapture capture("script");
  // Naming the boot script here keeps Start from adding its own. The call to print on its second
  // line fails because no library is open yet, after UIEnums has already been set.
  Start({{md::Data().kBootScriptName, "UIEnums = {}\nprint('boot')\nbooted = true"},
         {"X.lua", "x = type(print)"}});
  EXPECT_TRUE(AnyContains(capture.Texts(), "attempt to call global 'print'"));
  lua_getglobal(L(), "UIEnums");
  EXPECT_TRUE(lua_istable(L(), -1)) << "what ran before the error stays";
  lua_pop(L(), 1);
  ASSERT_EQ(Scripts().RunFile("X.lua"), 0);
  EXPECT_EQ(GlobalText("x"), "function") << "base is open afterwards";
  // Run fails the test if the Lua assert raises, so this checks that these four libraries stay
  // closed even after the base library is opened.
  Run("assert(io == nil and os == nil and package == nil and debug == nil)");
}

TEST_F(ScriptTest, InflatedLengthsOnAPieceBoundaryEndTheChunk) {
  // Text chunks pass through the loader as they are.
  for (size_t length : {size_t{511}, size_t{512}, size_t{1024}, size_t{1025}}) {
    // The text ends in a comment opener and the padding falls inside that comment, so the chunk
    // parses at each length and still sets v to 7. For length 511 that means 8 characters of code
    // and 503 of padding.
    std::string source = "v = 7 --";
    source.resize(length, 'x');
    // The archive is built directly from the source bytes, since ArchiveOf would compile them and
    // the inflated length would no longer be the one under test.
    archive_ = tools::BuildScriptArchive(
        {{md::Data().kBootScriptName, {'U', 'I', 'E', 'n', 'u', 'm', 's', '=', '{', '}'}},
         {"T.lua", std::vector<uint8_t>(source.begin(), source.end())}});
    Scripts().CreateFromSection(archive_);
    EXPECT_EQ(Scripts().RunFile("T.lua"), 0) << length;
    EXPECT_EQ(Global("v"), 7.0) << length;
  }
}

TEST_F(ScriptTest, DamagedArchivesAreRefusedPieceByPiece) {
  CategoryCapture capture("script");
  std::vector<uint8_t> archive = ArchiveOf(
      {{md::Data().kBootScriptName, "UIEnums = {}"}, {"A.lua", "a = 1"}, {"B.lua", "b = 2"}});
  // B's stream is cut short; then A's data offset is moved past the section's end.
  uint8_t* entryB = archive.data() + 8 + 16 * 2;
  // The table starts 8 bytes in and has 16 bytes per entry; B.lua is entry 2, after the boot
  // script and A.lua. Taking 6 off the size at + 12 leaves the offset valid, so it is the stream
  // that is found short, not the entry that is out of bounds.
  loom::memory::WriteBE32(entryB + 12, loom::memory::ReadBE32(entryB + 12) - 6);
  archive_ = archive;
  Scripts().CreateFromSection(archive_);
  EXPECT_NE(Scripts().RunFile("B.lua"), 0);
  EXPECT_TRUE(AnyContains(capture.Texts(), "B.lua: the compressed stream ends early"));

  // A's data starts past the section's end, then in place but runs past it.
  uint8_t* entryA = archive.data() + 8 + 16 * 1;
  // Kept before the loop overwrites it, because the second case needs the real offset together
  // with an oversized length.
  const uint32_t offsetA = loom::memory::ReadBE32(entryA + 4);
  // The capture keeps lines from earlier rounds, so each round compares this count before and
  // after to prove that it added exactly one refusal.
  const auto refusals = [&capture] {
    const std::vector<std::string> texts = capture.Texts();
    return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
      return text.find("entry 1 (A.lua): its data lies outside") != std::string::npos;
    });
  };
  for (const auto& [offset, size] :
       {std::pair<uint32_t, uint32_t>{0x00FFFFFF, 4}, {offsetA, 0x00FFFFFF}}) {
    SCOPED_TRACE(::testing::Message() << "offset " << offset << ", size " << size);
    const auto before = refusals();
    loom::memory::WriteBE32(entryA + 4, offset);
    loom::memory::WriteBE32(entryA + 12, size);
    archive_ = archive;
    Scripts().CreateFromSection(archive_);
    // Three entries are in the table and A.lua is dropped, leaving two. B.lua still counts
    // although its stream is cut, since its data lies inside the section.
    EXPECT_EQ(Scripts().archive().entry_count(), 2u);
    EXPECT_EQ(refusals(), before + 1);
    EXPECT_EQ(Scripts().archive().Find("A.lua"), -1);
    EXPECT_NE(Scripts().RunFile("A.lua"), 0);
  }

  // More entries claimed than the section holds: no entry is read.
  loom::memory::WriteBE32(archive.data() + 4, 1000);
  // The entry count sits 4 bytes into the header. At 16 bytes each, 1000 entries would need 16000
  // bytes for the table alone.
  archive_ = archive;
  Scripts().CreateFromSection(archive_);
  EXPECT_EQ(Scripts().archive().entry_count(), 0u);
  EXPECT_TRUE(AnyContains(capture.Texts(), "claims 1000 entries"));

  // No section at all: an empty archive and an error line, and the state still works.
  Scripts().CreateFromSection({});
  EXPECT_EQ(Scripts().archive().entry_count(), 0u);
  EXPECT_TRUE(AnyContains(capture.Texts(), "no script archive"));
  Run("assert(math.floor(1.5) == 1)");
}

TEST_F(ScriptTest, AChunkInAnotherLayoutIsALoadErrorQuotingItsHeader) {
  CategoryCapture capture("script");
  // The boot script is converted to the console layout and Host.lua is not, so the state comes up
  // normally and the layout error belongs to Host.lua.
  archive_ = tools::BuildScriptArchive(
      {{md::Data().kBootScriptName, testing::CompileConsole("UIEnums = {}", "Boot.lua")},
       {"Host.lua", testing::CompileHost("h = 1", "Host.lua")}});
  Scripts().CreateFromSection(archive_);
  EXPECT_NE(Scripts().RunFile("Host.lua"), 0);
  // The expected text stops at the byte-order flag, 01 for little-endian. The header bytes after
  // it give type sizes such as that of size_t, which vary with the machine running the test.
  EXPECT_TRUE(AnyContains(capture.Texts(), "[1B 4C 75 61 51 00 01"));
}

TEST_F(ScriptTest, ScriptErrorsGoToOnScriptErrorAndTheStackIsKept) {
  Start({{"Fail.lua", "error('broken')"},
         {"Handler.lua", "function OnScriptError(m) seen = m end"},
         {"Raising.lua", "function OnScriptError(m) error('handler broke too') end"}});
  CategoryCapture capture("script");
  const int top = lua_gettop(L());
  EXPECT_NE(Scripts().RunFile("Fail.lua"), 0);
  EXPECT_EQ(lua_gettop(L()), top);
  // No OnScriptError exists yet at this point, and the failure is still logged, exactly once.
  EXPECT_EQ(CountContaining(capture.Texts(), "Fail.lua: main chunk failed"), 1u);

  ASSERT_EQ(Scripts().RunFile("Handler.lua"), 0);
  EXPECT_NE(Scripts().DoFile("Fail.lua"), 0);
  // Searched for rather than compared, since error() can put the script's position in front of the
  // message.
  EXPECT_NE(GlobalText("seen").find("broken"), std::string::npos);
  EXPECT_EQ(lua_gettop(L()), top);

  // Replaces the global handler with one that raises itself. That second error must be logged and
  // must not escape DoFile or leave anything on the stack.
  ASSERT_EQ(Scripts().RunFile("Raising.lua"), 0);
  EXPECT_NE(Scripts().DoFile("Fail.lua"), 0);
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_TRUE(AnyContains(capture.Texts(), "OnScriptError failed"));
}

TEST_F(ScriptTest, AMissingInitUIIsLoggedAndTheProcessGoesOn) {
  Start({{md::Data().kInitScriptName, "inited = true"}});
  CategoryCapture capture("script");
  Scripts().RunInitScript(0);
  EXPECT_TRUE(AnyContains(capture.Texts(), "InitUI failed"));
  // A second Start builds a fresh state, so nothing from the script without InitUI carries over.
  Start({{md::Data().kInitScriptName, "function InitUI(v) initValue = v end"}});
  Scripts().RunInitScript(0);
  EXPECT_EQ(Global("initValue"), 0.0);
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptTest, ARepeatedFailureLogsOnceThenItsCount) {
  Start({{"S.lua", "n = 0\nfunction Init() n = n + 1\nif n < 4 then error('not yet') end end"}});
  ASSERT_EQ(Scripts().RunFile("S.lua"), 0);
  CategoryCapture capture("script");
  // Calls 1 to 3 fail with n at 1, 2 and 3, and call 4 succeeds with n at 4. The first failure is
  // logged in full, and the other two are held back and reported as "2 more times".
  for (int i = 0; i < 4; ++i) Scripts().CallGlobal("S.lua", "Init");
  // The colon matters: it keeps the summary line, "Init failed 2 more times", out of this count.
  EXPECT_EQ(CountContaining(capture.Texts(), "S.lua: Init failed: "), 1u);
  EXPECT_TRUE(AnyContains(capture.Texts(), "Init failed 2 more times"));
}

int ThrowingBinding(lua_State* state) {
  lua_pushnumber(state, 1);  // left behind by the throw
  throw std::runtime_error("host failure");
}
// luaL_error does not return; it unwinds to the nearest protected call, which makes this the Lua
// counterpart of the host exception above.
int RaisingBinding(lua_State* state) { return luaL_error(state, "lua failure"); }

TEST_F(ScriptTest, BindingsNeverLetAHostExceptionIntoLua) {
  Start({});
  static constexpr Binding kBindings[] = {{"Throw", ThrowingBinding}, {"Raise", RaisingBinding}};
  RegisterBindings(L(), "Test", kBindings);
  CategoryCapture capture("script");
  // select('#') counts results. Zero shows that neither the two arguments nor the number pushed
  // before the throw reach the script, and Run passing shows that the throw does not become a Lua
  // error.
  Run("results = select('#', Test.Throw(1, 2))");
  EXPECT_EQ(Global("results"), 0.0);
  EXPECT_TRUE(AnyContains(capture.Texts(), "The binding Throw failed: host failure"));
  // A Lua error raised by a binding is an ordinary script error.
  Run("ok, message = pcall(Test.Raise)");
  EXPECT_NE(GlobalText("message").find("lua failure"), std::string::npos);
  EXPECT_EQ(lua_gettop(L()), 0);
  // Both ways out of a binding, the host exception and the Lua error, must leave the UI lock
  // released.
  EXPECT_EQ(UILock().recursion_count(), 0u);
}

TEST_F(ScriptTest, HostWorkRunsProtectedAndOtherThreadsNeedTheUILock) {
  Start({});
  CategoryCapture capture("script");
  // Calling nil raises a Lua error inside the callback. RunProtected turns it into a false return
  // and, as the next check shows, clears the stack.
  EXPECT_FALSE(Scripts().RunProtected("reading", [](lua_State* state) {
    lua_pushnil(state);
    lua_call(state, 0, 0);  // a Lua error inside host work
  }));
  EXPECT_EQ(lua_gettop(L()), 0);

  bool refused = false;
  bool allowed = false;
  std::thread([&] {
    // The fixture made the test's own thread the main one, so this worker is refused until it
    // holds the UI lock. The first query must come before the guard, and the results are checked
    // after the join.
    refused = !Scripts().MayUseState("a worker");
    UILockGuard lock;
    allowed = Scripts().MayUseState("a worker");
  }).join();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(allowed);
  EXPECT_TRUE(AnyContains(capture.Texts(), "a worker: the script state was used off the main"));
}

TEST(LuaTable, GettersConvertAsTheGameReadsFields) {
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  // The metatable answers 5 for any absent key, which tells raw reads (they give 0 or false) from
  // reads that honour __index.
  ASSERT_EQ(luaL_dostring(state,
                          "return setmetatable({a = 3.9, b = -3.9, c = 1e10, d = '12', e = -1,"
                          " f = 4294967296, g = 0/0, h = 70000, yes = 0, no = false},"
                          " {__index = function() return 5 end})"),
            0);
  const int top = lua_gettop(state);
  // Fractions are cut toward zero. The signed getter clamps, so 1e10 gives 2147483647, and NaN
  // gives INT32_MIN. The unsigned getters keep the low bits: -3 becomes 65536 - 3 = 65533, 70000
  // becomes 70000 - 65536 = 4464, and 4294967296 becomes 0. Numeric text such as '12' converts,
  // and an absent key reads 0 rather than the 5 from __index.
  struct Case {
    const char* key;
    int32_t asInt;
    uint16_t asU16;
    uint32_t asU32;
  } cases[] = {
      {"a", 3, 3, 3},
      {"b", -3, 65533, 4294967293u},
      {"c", 2147483647, static_cast<uint16_t>(10000000000ull),
       static_cast<uint32_t>(10000000000ull)},
      {"d", 12, 12, 12},
      {"e", -1, 65535, 4294967295u},
      {"f", 2147483647, 0, 0},
      {"g", INT32_MIN, 0, 0},
      {"h", 70000, 4464, 70000},
      {"missing", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTableInt(state, c.key), c.asInt) << c.key;
    EXPECT_EQ(GetTableU16(state, c.key), c.asU16) << c.key;
    EXPECT_EQ(GetTableU32(state, c.key), c.asU32) << c.key;
    EXPECT_EQ(lua_gettop(state), top) << c.key;
  }
  EXPECT_EQ(GetTableBool(state, "yes"), 1);
  EXPECT_EQ(GetTableBool(state, "no"), 0);
  EXPECT_EQ(GetTableBool(state, "missing"), 0) << "raw: __index is not seen";
  EXPECT_EQ(GetTableFieldType(state, "missing"), LUA_TNUMBER) << "__index is seen";
  EXPECT_EQ(GetTableFieldType(state, "d"), LUA_TSTRING);
  EXPECT_FLOAT_EQ(GetTableFloat(state, "a"), 3.9f);
  EXPECT_EQ(GetTableString(state, "a"), "3.9");
  EXPECT_EQ(lua_gettop(state), top);

  SetTableInt(state, "i", -7);
  // This is above the int32 range, so it is read back with GetTableU32; the signed getter clamps
  // such values.
  SetTableUInt(state, "u", 4294967295u);
  SetTableFloat(state, "fl", 0.5f);
  // The setter takes an integer, and 2 must be stored as a Lua boolean, not as a number.
  SetTableBool(state, "bo", 2);
  EXPECT_EQ(GetTableInt(state, "i"), -7);
  EXPECT_EQ(GetTableU32(state, "u"), 4294967295u);
  EXPECT_EQ(GetTableFloat(state, "fl"), 0.5f);
  EXPECT_EQ(GetTableFieldType(state, "bo"), LUA_TBOOLEAN);
  EXPECT_EQ(lua_gettop(state), top);

  // A top that is not a table reads as missing and takes no writes.
  lua_pushnumber(state, 1);
  EXPECT_EQ(GetTableInt(state, "a"), 0);
  EXPECT_EQ(GetTableFieldType(state, "a"), LUA_TNIL);
  SetTableInt(state, "a", 1);
  // The height is one above top because the pushed number is still there: a refused write must
  // neither pop it nor leave its own value.
  EXPECT_EQ(lua_gettop(state), top + 1);
  lua_pop(state, 1);

  // The three outcomes differ: -1 without a UIText table, 0 when the table lacks the key, and
  // otherwise the value cut to an integer, so 12.7 gives 12. The lookup goes through the global,
  // not the table on top of the stack.
  EXPECT_EQ(GetUITextId(state, "TITLE"), -1) << "no UIText yet";
  ASSERT_EQ(luaL_dostring(state, "UIText = {TITLE = 12.7}"), 0);
  EXPECT_EQ(GetUITextId(state, "TITLE"), 12);
  EXPECT_EQ(GetUITextId(state, "OTHER"), 0);
  EXPECT_EQ(lua_gettop(state), top);
  lua_close(state);
}

}  // namespace
}  // namespace game
