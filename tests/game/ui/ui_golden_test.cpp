// UI text and quads drawn on the GL back end at 1280 x 720 from the built font and its atlas,
// compared with golden pictures; and the text golden failing on frames with one fault injected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "game/flow/session_settings.h"
#include "game/module_data.h"
#include "game/render/render_state.h"
#include "game/script/screen_manager.h"
#include "game/script/script_system.h"
#include "game/ui/button_prompt_element.h"
#include "game/ui/floating_text_element.h"
#include "game/ui/leaderboard_element.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/meter_bar_element.h"
#include "game/ui/press_flash_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/string_table.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_host_programs.h"
#include "game/ui/ui_quad.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/headless_present.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/image/image_file.h"
#include "tests/game/ui/ui_test_support.h"
#include "tests/runtime/gpu/program_fault.h"
#include "tests/support/golden_image.h"

namespace game {
namespace {

using namespace loom::gpu;

// The size of the output picture. Positions in the tests are in the 640 x 480 UI space, so the
// display size has to be given to the render state record as well.
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
const std::string kGoldenFontFolder = std::string(FWK_GAMEDATA_DIR) + "/assets/UI/Fonts/";

// Builds a real device for each test and connects the global text renderer, texture table and draw
// list to it. A test queues quads through Line or an element's Render, then calls the fixture's
// Render once to draw them and get the pixels. TearDown disconnects the globals before the device
// goes.
class UIGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    // Shared by the back end, the device and the fixture. The fixture keeps its own handle so that
    // the fault test can change a program after SetUp.
    programs_ = std::make_shared<HostProgramLibrary>();
    AddUIHostPrograms(*programs_);
    auto backend =
        gl::CreateGlBackend([] { return gl::CreateSurfacelessContext(); }, &present_, programs_);
    // The skip returns from SetUp and the test body does not run, but TearDown still does, with
    // device_ null. Whatever is added there has to work without a device.
    if (!backend) GTEST_SKIP() << "no OpenGL 4.5 core context (EGL surfaceless) on this machine";
    DeviceConfig config;
    config.backend = std::move(backend);
    config.programs = programs_;
    device_ = CreateDevice(std::move(config));
    D3DDevice* d = device_.get();

    std::ifstream in(kGoldenFontFolder + "UIFont.fnt", std::ios::binary);
    // Reads the file byte for byte; the binary mode above keeps line ends from being translated.
    const std::vector<uint8_t> font{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    ASSERT_TRUE(Text().LoadFontBytes(font));
    std::string error;
    const std::optional<RgbaImage> atlas =
        loom::image::ReadImageFile(kGoldenFontFolder + "UIFont.png", &error);
    // A fatal check, because the atlas is dereferenced below to fill the font texture.
    ASSERT_TRUE(atlas.has_value()) << error;

    UITextureSet& set = UITextures();
    set.bundle.Destroy();
    set.textures = {};
    // A plain white texture: sampling it multiplies by one, so a quad drawn with it shows just its
    // vertex colours.
    set.textures[kUIWhiteTexture] =
        MakeTexture(4, 4, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    // The lambda holds the atlas by reference, which works because MakeTexture calls it for all
    // pixels before it returns.
    set.textures[kUIFontTexture] = MakeTexture(
        atlas->width, atlas->height, [&](uint32_t x, uint32_t y) { return atlas->ArgbAt(x, y); });

    // The byte layout of one UI vertex: position takes bytes 0 to 11, colour 12 to 15, the first
    // coordinates 16 to 23 and the second 24 to 31, 32 bytes in all. It has to agree with the
    // vertices in UIQuad, or colours and coordinates are read from the wrong bytes.
    const D3DVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0, 0},
                                         {0, 12, kDeclColour, 0, kUsageColour, 0, 0},
                                         {0, 16, kDeclFloat2, 0, kUsageTexCoord, 0, 0},
                                         {0, 24, kDeclFloat2, 0, kUsageTexCoord, 1, 0},
                                         kDeclEnd};
    UIDrawList& list = DrawList();
    list.device = d;
    list.widescreen = 1;
    list.declaration = D3DDevice_CreateVertexDeclaration(d, elements);
    const auto vs = BuildHostShaderContainer(ShaderStage::kVertex, kUIVertexProgram);
    const auto multi = BuildHostShaderContainer(ShaderStage::kPixel, kUIMultiTexturePixelProgram);
    const auto alternate = BuildHostShaderContainer(ShaderStage::kPixel, kUIAlternatePixelProgram);
    // Both vertex slots take the same program; only the two pixel slots differ.
    list.vertexShaders = {D3DDevice_CreateVertexShader(d, vs.data()),
                          D3DDevice_CreateVertexShader(d, vs.data())};
    list.pixelShaders = {D3DDevice_CreatePixelShader(d, multi.data()),
                         D3DDevice_CreatePixelShader(d, alternate.data())};
    RenderStateRecord().display.width = kWidth;
    RenderStateRecord().display.height = kHeight;
    list.BeginFrame();

    TextRenderer& text = Text();
    // The renderer is global, so text state and pooled strings from an earlier test are dropped
    // here before anything is drawn.
    text.ResetTextState();
    text.ResetPool();
    text.transform = Matrix::Identity();
  }
  void TearDown() override {
    // The list is global and outlives the fixture. Its device pointer is cleared, and the texture
    // table emptied, before device_ is destroyed, so neither keeps pointing at a dead device.
    DrawList().device = nullptr;
    DrawList().BeginFrame();
    UITextures().bundle.Destroy();
    UITextures().textures = {};
    device_.reset();
  }

  // Creates a texture on the test device and fills it by calling pixel(x, y), which returns a
  // colour as 0xAARRGGBB. The callable is not kept.
  template <typename Pixel>
  D3DTexture* MakeTexture(uint32_t w, uint32_t h, Pixel pixel) {
    D3DBaseTexture* t = D3DDevice_CreateTexture(device_.get(), w, h, 1, 1, 0, kFormatARGB8Swapped,
                                                0, kResourceTypeTexture);
    D3DLockedRect rect;
    D3DTexture_LockRect(t, 0, &rect, nullptr, 0);
    for (uint32_t y = 0; y < h; ++y) {
      // Rows are found through the pitch, counted in bytes, because a row in memory can be longer
      // than w pixels. Only within a row does the index count pixels.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch);
      for (uint32_t x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
    D3DTexture_UnlockRect(t, 0);
    return static_cast<D3DTexture*>(t);
  }

  // One line of text at (x, y) in the 640 x 480 UI space.
  void Line(std::u16string_view s, float x, float y, int32_t justify, int32_t face, float size,
            uint32_t colour = 0xFFFFFFFFu) {
    TextRenderer& text = Text();
    text.transform = Matrix::Identity();
    // Row 3 of the matrix holds the translation, so the line is placed by the transform and not by
    // the renderer's base position.
    text.transform.m[3][0] = x;
    text.transform.m[3][1] = y;
    std::array<uint32_t, 4> colours;
    colours.fill(colour);
    // The text goes in as an argument of %ls and not as the format, so a percent sign in it would
    // be drawn and not interpreted.
    const TextRef ref = text.FormatToPool(u"%ls", {s});
    text.DrawElementText(colours, ref, justify, face, size, 0.0f, md::Data().kUseDefaultLineSpacing,
                         UIRenderState{});
  }

  // Draws the queued quads over a dark background and reads the frame back.
  std::vector<uint8_t> Render() {
    D3DDevice* d = device_.get();
    D3DSurface* target = D3DDevice_CreateSurface(d, kWidth, kHeight, kFormatARGB8, 0, &params_);
    D3DDevice_SetRenderTarget(d, 0, target);
    // No depth buffer is bound, so quads cover one another in the order they were queued.
    D3DDevice_SetDepthStencilSurface(d, nullptr);
    D3DDevice_Clear(d, 0, nullptr, kClearTarget, 0xFF202838u, 1.0f, 0, 0);
    // Nothing reaches the target before this call: Line and the elements' Render only add to the
    // list.
    DrawList().Draw();
    D3DBaseTexture* copy =
        D3DDevice_CreateTexture(d, kWidth, kHeight, 1, 1, 0, kFormatARGB8, 0, kResourceTypeTexture);
    // ReadPixels takes a texture, so the finished surface is first copied into one.
    D3DDevice_Resolve(d, 0, nullptr, copy, nullptr, 0, 0, nullptr, 1.0f, 0, nullptr);
    return device_->ReadPixels(copy).rgba;
  }

  // Text of every kind and a quad through both texture stages.
  std::vector<uint8_t> TextFrame();

  // Declared before device_ so that it is destroyed after it: the back end was given this object's
  // address and members are destroyed in reverse order.
  HeadlessPresentTarget present_;
  std::shared_ptr<HostProgramLibrary> programs_;
  std::unique_ptr<D3DDevice> device_;
  D3DSurfaceParameters params_;
};

// Used by both the golden test and the fault tests, so a fault is judged on the very picture that
// passes without it. A change to any line here calls for a new ui_text golden.
std::vector<uint8_t> UIGoldenTest::TextFrame() {
  Line(u"Flarewick", 320.0f, 20.0f, 1, 1, 40.0f);
  // A colour code is eight hex digits of alpha, red, green and blue between tildes, and ~r goes
  // back to the line's own colour. The plain words in the middle show that the reset works before
  // the next code starts.
  Line(u"~FF80FF80~Green~r then plain, ~FFFF4040~red~r", 20.0f, 90.0f, 0, 0, 24.0f);
  // Letter pairs such as AV, To and Wa, where a pair adjustment in the spacing shows most.
  Line(u"AV To Wave AVATAR", 20.0f, 130.0f, 0, 0, 32.0f);
  // Accented letters are written as escapes, so the text does not depend on the encoding in which
  // the source is read.
  Line(u"\u00c9t\u00e9 \u00e0 No\u00ebl, d\u00e9j\u00e0 vu", 20.0f, 180.0f, 0, 3, 24.0f);
  Line(u"Gr\u00f6\u00dfe \u00c4pfel \u00fcber Stra\u00dfen", 20.0f, 215.0f, 0, 3, 24.0f);
  // A button icon between two words: a ringed disc from UI texture 5, tinted by its record.
  constexpr int32_t kIconTexture = 5;
  UITextures().textures[kIconTexture] = MakeTexture(32, 32, [](uint32_t x, uint32_t y) {
    // The centre of 32 pixels lies between 15 and 16, hence 15.5. Pixel (15, 15) is about 0.7 away
    // and becomes opaque 0xC0 grey; pixel (1, 15) is about 14.5 away and gets the half-transparent
    // edge; pixel (0, 15), just over 15.5 away, stays clear.
    const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const uint32_t alpha = r < 14.0f ? 0xFFu : r < 15.5f ? 0x80u : 0u;
    const uint32_t grey = r > 11.0f ? 0xFFu : 0xC0u;
    return alpha << 24 | grey << 16 | grey << 8 | grey;
  });
  TextIcon icon{};
  WideCopy(icon.name.data(), icon.name.size(), u"{A}");
  icon.texture = kIconTexture;
  icon.colour = 0xFF40D040u;
  icon.texW = icon.texH = 1.0f;
  // The icon must be registered before the line that names {A} is laid out. The line is in the
  // draw list once Line returns, so the icons can be cleared straight after it, before the frame
  // is drawn.
  Text().SetIcons({icon});
  Line(u"Press ~~{A}~~ to start", 20.0f, 255.0f, 0, 0, 24.0f);
  Text().SetIcons({});
  // Set just for the two number lines, which share a right edge at x 620 so that their digits can
  // be compared column by column. It is a renderer setting and would alter the paragraph below if
  // left on.
  Text().fixedAdvanceMode = 1;
  Line(u"1,234,567", 620.0f, 260.0f, 2, 2, 24.0f);
  Line(u"89", 620.0f, 290.0f, 2, 2, 24.0f);
  Text().fixedAdvanceMode = 0;
  TextRenderer& text = Text();
  // Line leaves its translation in the transform. DrawTextBlock is placed by baseX and baseY here,
  // so without this reset the paragraph would be shifted twice.
  text.transform = Matrix::Identity();
  text.baseX = 20.0f;
  text.baseY = 330.0f;
  text.DrawTextBlock(
      u"A wrapped paragraph: the words that do not fit on a line of three hundred "
      u"units move down to the next one.",
      0, 0, 20.0f, 300.0f, md::Data().kUseDefaultLineSpacing);
  // A panel through both stages: white in the first, a mask of stripes fading to the right in
  // the second, tinted orange by its corners.
  constexpr int32_t kMaskTexture = 6;
  UITextures().textures[kMaskTexture] = MakeTexture(64, 8, [](uint32_t x, uint32_t) {
    // Stripes are eight pixels wide: x 0 to 7 is white, 8 to 15 is 0x60 grey, and so on. Alpha
    // falls by 3 per pixel, from 255 at x 0 to 66 at x 63, so the subtraction cannot go below zero
    // at this width.
    const uint32_t level = (x / 8) % 2 == 0 ? 0xFFu : 0x60u;
    return (0xFFu - x * 3) << 24 | level << 16 | level << 8 | level;
  });
  UIQuad panel;
  panel.SetRect({400.0f, 330.0f, 0.0f}, Matrix::Identity(), 200.0f, 60.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  panel.SetColours({0xFFFF9030u, 0xFFFF9030u, 0xFFFF9030u, 0xFFFF9030u});
  // The second stage has its own coordinates. Taking them from the unit corners stretches the mask
  // once over the whole panel.
  for (size_t k = 0; k < 4; ++k) {
    panel.vertices[k].u1 = QuadCorners()[k].x;
    panel.vertices[k].v1 = QuadCorners()[k].y;
  }
  panel.renderState.colours = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  panel.texture0 = kUIWhiteTexture;
  panel.texture1 = kMaskTexture;
  DrawList().Add(panel);
  // Guards against a nearly empty picture being stored as the golden. It is an EXPECT because
  // ASSERT returns without a value and cannot be used in a function that returns the frame.
  EXPECT_GT(DrawList().count, 100u);
  return Render();
}

TEST_F(UIGoldenTest, TextLinesColourCodesPairsAndAccentsAndTwoStages) {
  const std::vector<uint8_t> frame = TextFrame();
  // 1280 x 720 x 4 is 3,686,400 bytes. The check is fatal so that the comparison does not run on a
  // frame of another size.
  ASSERT_EQ(frame.size(), size_t{kWidth} * kHeight * 4);
  EXPECT_TRUE(fwk::test::MatchesGolden("ui_text", kWidth, kHeight, frame,
                                       std::filesystem::path(FWK_BINARY_DIR)));
}

// A frame with one fault injected must fail the text golden: the second texture stage dropped
// from the program (through the device's program library, before the first draw links it), or
// every colour channel four levels up.
struct GoldenFault {
  // Becomes the last part of the test's name, so it may hold only characters GoogleTest accepts
  // there, without spaces.
  const char* name;
  // Text to look for in the pixel program, with its replacement in the next field. An empty string
  // means that the program is left alone.
  const char* correct;
  const char* faulty;
  // Levels added to the colour channels for the comparison; 0 when the fault is in the program.
  int shift;
};

class UIGoldenFaultTest : public UIGoldenTest, public ::testing::WithParamInterface<GoldenFault> {};

TEST_P(UIGoldenFaultTest, TheTextGoldenFails) {
  // While goldens are being rewritten there is no settled picture for a faulty frame to fail
  // against.
  if (fwk::test::UpdatingGoldens()) GTEST_SKIP() << "the goldens are being rewritten";
  const GoldenFault& fault = GetParam();
  if (*fault.correct != '\0') {
    // Fatal, because when the text to replace is not found the program is still correct and the
    // frame would match the golden, which would tell nothing about the fault.
    ASSERT_TRUE(loom::gpu::testing::ReplaceInProgram(*programs_, kUIMultiTexturePixelProgram,
                                                     fault.correct, fault.faulty));
  }
  EXPECT_TRUE(fwk::test::FailsGolden("ui_text", kWidth, kHeight, TextFrame(), fault.shift));
}

INSTANTIATE_TEST_SUITE_P(
    GoldenFaults, UIGoldenFaultTest,
    ::testing::Values(GoldenFault{"SecondTextureStageDropped", "oC0 = v_COLOR0 * t0 * t1;",
                                  "oC0 = v_COLOR0 * t0;", 0},
                      GoldenFault{"EveryChannelFourLevelsUp", "", "", 4}),
    [](const ::testing::TestParamInfo<GoldenFault>& info) { return std::string(info.param.name); });

// An 8-item list menu in a box of four rows, scrolled to its fourth item, so the rows at the
// box's edges fade, and a spinner below it.
TEST_F(UIGoldenTest, ListMenuAndSpinner) {
  testing::LuaState lua;
  lua_State* L = lua.get();
  lua_newtable(L);
  // One reference to the table becomes the global UIText and the other stays on the stack for
  // Parse to fill.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "UIText");
  // The tables below refer to strings by position in this text, starting at 0: the menu items are
  // 0 to 7, the title Difficulty is 8, and Easy, Medium and Hard are 9 to 11. Inserting a line
  // changes what the later numbers mean.
  Strings().Parse(L, testing::Utf16File(u"I0 = Play\r\nI1 = Options\r\nI2 = Visualiser\r\n"
                                        u"I3 = Extras\r\nI4 = Credits\r\nI5 = Leaderboards\r\n"
                                        u"I6 = Achievements\r\nI7 = Quit\r\nT = Difficulty\r\n"
                                        u"E = Easy\r\nM = Medium\r\nH = Hard\r\n"));
  lua_settop(L, 0);
  const std::string bar = R"(menu_end_l = {u = 0, v = 0, u_size = 1, v_size = 1},
      menu_double_line = {u = 0, v = 0, u_size = 1, v_size = 1},
      menu_end_r = {u = 0, v = 0, u_size = 1, v_size = 1}, )";
  // Builds eight entries in which text and value are the same number, so selecting by value 3
  // picks Extras, the fourth item.
  std::string items = "items = {";
  for (int i = 0; i < 8; ++i) {
    items += "{text = " + std::to_string(i) + ", value = " + std::to_string(i) + "},";
  }
  items += "}";
  // A height of 120 at a row spacing of 30 gives the four visible rows. luaL_dostring returns 0 on
  // success and leaves the table on the stack for the two loaders; on failure the message is there
  // instead and is printed.
  ASSERT_EQ(luaL_dostring(L, ("return {x = 60, y = 110, width = 300, height = 120, end_size = 16, "
                              "row_spacing = 30, colour = \"60 70 110 255\", "
                              "selected_colour = \"220 130 40 255\", "
                              "font = {font = 0, height = 22, offset = 4, "
                              "colour = \"255 255 255 255\"}, " +
                              bar + items + "}")
                                 .c_str()),
            0)
      << lua_tostring(L, -1);
  ListMenuElement menu;
  // The common fields are loaded first, then the menu's own from the same table, which is still on
  // top of the stack.
  menu.LoadCommonProperties(L, 2);
  menu.LoadFromTable(L);
  lua_settop(L, 0);
  menu.SelectByValue(3);
  // Sixty steps of a thirtieth of a second are two seconds, so the scroll has time to come to rest
  // and the picture does not catch it on the way.
  for (int frame = 0; frame < 60; ++frame) menu.Update(1.0f / 30.0f);

  ASSERT_EQ(luaL_dostring(L, ("return {x = 320, y = 330, width = 420, height = 34, justify = 1, "
                              "end_size = 20, colour = \"70 80 120 255\", "
                              "text_info = {font = 1, height = 22, offset = -13, text = 8}, "
                              "title_selected = {colour = \"255 255 255 255\"}, "
                              "variable_selected = {colour = \"255 220 120 255\"}, " +
                              bar +
                              "items = {{text = 9, value = 0}, {text = 10, value = 1}, "
                              "{text = 11, value = 2}}}")
                                 .c_str()),
            0)
      << lua_tostring(L, -1);
  SpinnerElement spinner;
  spinner.LoadCommonProperties(L, 6);
  spinner.LoadFromTable(L);
  lua_settop(L, 0);
  // Selects the second entry, text 10, so the spinner shows Medium with a neighbour on either
  // side.
  spinner.selection = 1;

  // Gives the global script system this test's Lua state for the time of the rendering. It is
  // taken back below, before lua goes out of scope and closes the state.
  Scripts().AdoptState(L);
  DrawList().BeginFrame();
  menu.Render();
  spinner.Render();
  const std::vector<uint8_t> frame = Render();
  Scripts().AdoptState(nullptr);
  Strings().Clear();
  EXPECT_TRUE(fwk::test::MatchesGolden("ui_menu", kWidth, kHeight, frame,
                                       std::filesystem::path(FWK_BINARY_DIR)));
}

// One page of a finished leaderboard query: three ranked rows, one of them the user's.
class PageBoard : public LeaderboardNeighbours {
 public:
  // Stands in for the online services: requests succeed at once and nothing is pending, so the
  // leaderboard can get to its ready state in a single Update.
  const UserRecord& User(uint32_t) override { return user; }
  bool SongStatsPending() override { return false; }
  bool BoardGetRows(uint32_t, const ColumnIdList&, bool) override { return true; }
  bool BoardStartByRank(uint32_t, uint32_t) override { return true; }
  // Returning true with error 0 reports a query that has finished without a fault.
  bool BoardPoll(uint8_t* error) override {
    *error = 0;
    return true;
  }
  void BoardFormatRows(uint32_t, LeaderboardRow* rows, uint32_t count) override {
    const char16_t* names[3] = {u"Ada", u"Bram", u"Cora"};
    // Fills at most three rows, and fewer when the caller has less room, so rows past count are
    // not touched.
    for (uint32_t i = 0; i < 3 && i < count; ++i) {
      LeaderboardRow& row = rows[i];
      row.xuid = 100 + i;
      row.rank = 1 + i;
      // Ratings fall with rank: 250000, 210000 and 170000. The users are numbered 100, 101 and 102
      // in the same order.
      row.rating = 250000 - 40000 * i;
      WideCopy(row.name.data(), row.name.size(), names[i]);
      row.values[0].columnId = 2;
      row.values[0].type = StatsValue::kInt32;
      row.values[0].value.int32 = static_cast<int32_t>(i * 3);
      row.count = 1;
    }
  }
  void BoardReset() override {}
  void StatsReset() override {}
  // 101 is the second row's xuid, so Bram is the signed-in user and that row is the one to be
  // drawn in the user's own style.
  UserRecord user{.xuid = 101, .signInState = kSignedInToLive};
};

// The HUD's and the menus' drawn element types together: a meter pair (one filling, one frozen),
// four prompts with the right one swollen, a flash while it runs, two floating texts in flight
// and a leaderboard page.
TEST_F(UIGoldenTest, MeterPromptsFlashFloatingTextAndLeaderboard) {
  testing::LuaState lua;
  lua_State* L = lua.get();
  // Round button faces, a soft glow and a pill whose left half is warm and right half cold.
  UITextures().textures[5] = MakeTexture(64, 64, [](uint32_t x, uint32_t y) {
    // The texture is four tiles of 32 pixels, and the remainder gives the place within a tile.
    // Pixel (40, 10) is in column 1 of row 0, so it takes colours[1], the red one. The prompts
    // pick their tiles with offsets of 0 or 0.5.
    const float lx = static_cast<float>(x % 32) - 15.5f, ly = static_cast<float>(y % 32) - 15.5f;
    const uint32_t colours[4] = {0x3CBE46u, 0xDC3C32u, 0x326EE6u, 0xF0C828u};
    const uint32_t face = colours[(y / 32) * 2 + x / 32];
    return std::sqrt(lx * lx + ly * ly) < 14.0f ? 0xFF000000u | face : 0u;
  });
  UITextures().textures[8] = MakeTexture(32, 32, [](uint32_t x, uint32_t y) {
    const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
    // Opacity falls in a straight line from the centre to nothing at 16 pixels. The corners lie
    // further out, about 22 pixels, where the value would be negative and max holds it at 0.
    const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 16.0f);
    return static_cast<uint32_t>(a * 255.0f) << 24 | 0xFFFFFFu;
  });
  UITextures().textures[10] = MakeTexture(32, 32, [](uint32_t, uint32_t) { return 0xFF404040u; });
  UITextures().textures[13] = MakeTexture(32, 32, [](uint32_t x, uint32_t y) {
    // Rows 4 to 27 are filled and the rest is clear. The meter keys below use an offset of 0.5 to
    // begin at the cold half.
    const bool inside = y > 3 && y < 28;
    return inside ? (x < 16 ? 0xFFFFB040u : 0xFF60C0FFu) : 0u;
  });
  // The session is global, so both players are cleared of whatever earlier tests left before the
  // meters are set up.
  for (PlayerState& p : Session().players) p = PlayerState{};
  Session().onePlayerVariant = 0;
  Session().players[0].meter = md::Data().meterMax * 0.6f;
  // The first meter is 60 percent full; this one is frozen, half-way through its freeze time, so
  // one picture covers both ways of drawing.
  Session().players[1].meterFrozen = 1;
  Session().players[1].frozenTime = md::Data().freezeDuration * 0.5f;
  const auto load = [&](UIElement& element, uint32_t type, const std::string& table) {
    testing::LoadElement(lua, element, type, table);
  };
  // Shared by both meters so that they differ only in position and player, and any difference in
  // the picture comes from the player's state.
  const std::string meterKeys =
      "width = 280, height = 24, meter_option = true, colour = '255 255 255 255', "
      "meter_colour = '255 255 255 255', texture = {tex = 13, u = 0, v = 0, u_size = 1, "
      "v_size = 1}, meter_a_u_size = 1, meter_a_v_size = 1, meter_b_u_size = 1, meter_b_v_size = "
      "1, meter_c_u_set = 0.5, meter_c_u_size = 0.5, meter_c_v_size = 1";
  MeterBarElement meter0, meter1;
  load(meter0, 4, "{x = 40, y = 400, player = 0, " + meterKeys + "}");
  load(meter1, 4, "{x = 40, y = 436, player = 1, " + meterKeys + "}");
  ButtonPromptElement prompts;
  load(prompts, 11,
       "{x = 560, y = 400, width = 28, height = 28, justify = 4, colour = '255 255 255 255', "
       "spacing = 30, glyph_texture = 5, glyph_0 = {u = 0.5, v = 0.5, u_size = 0.5, v_size = "
       "0.5}, glyph_1 = {u = 0, v = 0.5, u_size = 0.5, v_size = 0.5}, glyph_2 = {u = 0.5, v = 0, "
       "u_size = 0.5, v_size = 0.5}, glyph_3 = {u = 0, v = 0, u_size = 0.5, v_size = 0.5}}");
  // There is no Update between this message and Render, so the swollen prompt is drawn as the
  // message leaves it and the picture does not depend on a time step.
  prompts.HandleMessage(testing::Message("PROMPT_PULSE_2", 0.0f));
  PressFlashElement flash;
  load(flash, 10,
       "{x = 440, y = 300, width = 64, height = 64, justify = 4, player = 0, colour = '255 255 "
       "255 255', textures = {{tex = 0, u = 0, v = 0, u_size = 1, v_size = 1}, {tex = 8, u = 0, "
       "v = 0, u_size = 1, v_size = 1}}}");
  flash.HandleMessage(testing::Message("PRESS_FLASH", 0.0f));
  // A step of zero time lets the flash take up the message without moving on, so it is still
  // running when drawn.
  flash.Update(0.0f);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "UIText");
  Strings().Parse(L, testing::Utf16File(u"F0 = Perfect!\r\nF1 = +250\r\n"));
  lua_settop(L, 0);
  FloatingTextElement floating;
  load(floating, 5,
       "{x = 320, y = 300, width = 300, height = 28, justify = 1, colour = '255 255 255 255', "
       "vel_y = -60, life = 2, style_0 = {text = 0}, style_1 = {text = 1}}");
  // The last argument chooses the style: 0 is Perfect! and 1 is +250.
  floating.HandleMessage(testing::Message("FLOATING_TEXT_START", 0.0f, 0.0f));
  floating.Update(0.5f);
  floating.HandleMessage(testing::Message("FLOATING_TEXT_START", 0.0f, 1.0f));
  // The first text is now 0.75 seconds old and the second 0.25, both well inside the life of 2, so
  // they are still in flight and at different heights.
  floating.Update(0.25f);
  PageBoard page;
  // The global board code now points at a local object. It must be set before the board asks for
  // rows, and is set back to null after the last Render that could need it.
  SetBoardNeighbours(&page);
  Screens().messageCount = 0;
  LeaderboardElement board;
  load(board, 7,
       "{x = 40, y = 60, width = 400, height = 24, num_rows = 5, row_spacing = 30, colour = '255 "
       "230 230 230', own_style = {render_state = {shader = 1, first_colour = '255 255 200 80'}}, "
       "columns = {{type = 6, "
       "offset = 0}, {type = 8, offset = 60}, {type = 0, offset = 220}, {type = 7, offset = 400, "
       "justify = 2}}}");
  board.Update(0.0f);
  // Without this state there are no rows to draw, and the golden would report a confusing picture
  // difference instead of the real cause.
  ASSERT_EQ(board.state, LeaderboardState::kReady);
  // Starts an empty queue, so only the elements rendered below, in this order, are in the picture.
  DrawList().BeginFrame();
  meter0.Render();
  meter1.Render();
  prompts.Render();
  flash.Render();
  floating.Render();
  board.Render();
  SetBoardNeighbours(nullptr);
  const std::vector<uint8_t> frame = Render();
  Strings().Clear();
  EXPECT_TRUE(fwk::test::MatchesGolden("ui_element_types", kWidth, kHeight, frame,
                                       std::filesystem::path(FWK_BINARY_DIR)));
}

}  // namespace
}  // namespace game

namespace fwk::test {
namespace {

TEST(GoldenComparison, ColourToleranceIgnoredAlphaAndDiffPicture) {
  // A 20 x 20 picture of four bytes per pixel with all bytes at 100. The offsets below are pixel
  // number times 4 plus the channel, where 3 is alpha.
  const std::vector<uint8_t> golden(20 * 20 * 4, 100);
  std::vector<uint8_t> actual = golden;
  actual[0] = 100 + kGoldenChannelTolerance;              // within the tolerance
  actual[4 * 5 + 3] = 0;                                  // alpha is not part of the picture
  actual[4 * 7 + 1] = 100 - kGoldenChannelTolerance - 1;  // green just beyond: differs
  actual[4 * 399 + 2] = 200;                              // blue far off: differs
  const GoldenComparison c = ComparePictures(20, 20, actual, golden);
  // Only pixels 7 and 399 count. Pixel 399 is the last of the 400, which shows that the comparison
  // runs to the end.
  EXPECT_EQ(c.differing, 2u);
  EXPECT_EQ(c.total, 400u);
  // The blue of the last pixel went from 100 to 200. Pixel 5's alpha is also off by 100 but is not
  // part of the comparison.
  EXPECT_EQ(c.largestDifference, 100);
  EXPECT_EQ(c.diff[4 * 7], 255);
  EXPECT_EQ(c.diff[4 * 7 + 1], 0) << "a differing pixel is red";
  EXPECT_EQ(c.diff[0], c.diff[1]) << "the others are grey";
  EXPECT_EQ(c.diff[4 * 5], c.diff[4 * 5 + 1]);
  // Two of 400 pixels is half a percent, far over the limit.
  EXPECT_FALSE(WithinGoldenLimits(c));
  // One differing pixel in a frame of 320 x 240 is within the limits, two are not.
  GoldenComparison frame;
  // The picture has 76,800 pixels, so the allowed share lies between one and two in that number.
  // Loosening the limit to accept a second pixel makes the last check fail.
  frame.total = 320 * 240;
  frame.differing = 1;
  EXPECT_TRUE(WithinGoldenLimits(frame));
  frame.differing = 2;
  EXPECT_FALSE(WithinGoldenLimits(frame));
}

}  // namespace
}  // namespace fwk::test
