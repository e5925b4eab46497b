#include "game/static_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "game/auxlib/static_records.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_rate.h"
#include "game/foundation/firework_preset.h"
#include "game/foundation/static_data_file.h"
#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "game/render/render_state.h"
#include "game/render/scene.h"
#include "game/render/scene_animation.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/call_log.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/shader_container.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/startup_files.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

class StaticInitTest : public testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    DisplayRefreshRate() = 0.0f;
    MainThreadId() = 0;
  }
};

TEST_F(StaticInitTest, TableIsInPositionOrder) {
  int previous = 0;
  for (const StaticInitialiser& initialiser : StaticInitialisers()) {
    EXPECT_GT(initialiser.firstPosition, previous) << initialiser.object;
    EXPECT_GE(initialiser.lastPosition, initialiser.firstPosition) << initialiser.object;
    EXPECT_NE(initialiser.run, nullptr);
    previous = initialiser.lastPosition;
  }
}

TEST_F(StaticInitTest, LoadsPresetsThenColourTableAndRegistersExitRoutinesThatNeverRun) {
  const auto& md = md::Data();
  // Preset 5's file does not parse: it takes its defaults and start-up goes on.
  files_.Add(std::string(FireworkPresetFileName(5)), "not a key line\n");
  RunStaticInitialisers();

  std::vector<std::string> expectedOrder;
  for (int k = 0; k < kFireworkPresetCount; ++k) {
    expectedOrder.emplace_back(FireworkPresetFileName(k));
  }
  expectedOrder.push_back(md.kColourTableFile);
  EXPECT_EQ(files_.openedPaths(), expectedOrder);

  EXPECT_EQ(FireworkPresets()[0].tiers[0].count, 100);
  EXPECT_EQ(FireworkPresets()[17].tiers[0].count, 117);
  EXPECT_EQ(FireworkPresets()[5].tiers[0].count, 50);
  EXPECT_EQ(FireworkPresets()[5].tiers[2].lifetime, md.kPresetDefaultFloatB);
  // Fields the defaults do not write keep the module's start contents.
  EXPECT_EQ(FireworkPresets()[5].tiers[1].trailSpinRate,
            md.fireworkPresets[5].tiers[1].trailSpinRate);
  EXPECT_EQ(StaticData().rows.size(), 16u);
  EXPECT_EQ(StaticData().rows[15][4], 0xFF7F7F7Fu);

  EXPECT_EQ(DisplayRefreshRate(), md.displayRefreshRate);
  EXPECT_EQ(MainThreadId(), md.mainThreadId);

  // The catalogue's, one per preset, the colour table's, the game object's, the tagged text
  // list's, the popup layer's and the screen manager's, then the renderer's: the UI bundle's,
  // the scene's, the scene bundle's and one per shader slot.
  const auto routines = kernel_.atexit_table().entries();
  ASSERT_EQ(routines.size(), 24u + 3u + kShaderSlotCount);
  EXPECT_EQ(routines[0], &DestroySongCatalogue);
  for (int k = 2; k <= kFireworkPresetCount; ++k) EXPECT_EQ(routines[k], routines[1]);
  EXPECT_NE(routines[1], routines[0]);
  EXPECT_NE(routines[19], routines[1]);
  EXPECT_NE(routines[19], routines[0]);
  EXPECT_NE(routines[20], routines[19]);
  EXPECT_NE(routines[21], routines[20]);
  EXPECT_NE(routines[22], routines[21]);
  EXPECT_NE(routines[23], routines[22]);
  EXPECT_EQ(StaticData().rows.size(), 16u);  // nothing ran the colour table's release
}

// The renderer's positions: the display record and the history start at zero, and the slots'
// exit routines (never run by the game) would release each slot's objects in order.
TEST_F(StaticInitTest, RendererObjectsStartClearAndEachSlotRegistersItsRelease) {
  RenderStateRecord().aspect = 1.5f;
  History().entries[127] = {1.0f, 2.0f, 3.0f, 4.0f};
  SceneRecord().lights.assign(1, {});
  RunStaticInitialisers();
  EXPECT_EQ(RenderStateRecord().aspect, 0.0f);
  EXPECT_EQ(History().entries[127], Vector4{});
  EXPECT_EQ(SceneRecord().lights.size(), 1u);  // the scene keeps what it holds

  const auto routines = kernel_.atexit_table().entries();
  ASSERT_EQ(routines.size(), 24u + 3u + kShaderSlotCount);
  const size_t firstSlot = routines.size() - kShaderSlotCount;
  auto device = loom::gpu::CreateDevice({});
  const loom::gpu::D3DVertexElement end[] = {loom::gpu::kDeclEnd};
  ShaderSlots() = {};
  ShaderSlot& slot = ShaderSlots()[5];
  slot.declaration = loom::gpu::D3DDevice_CreateVertexDeclaration(device.get(), end);
  slot.vertexShader = nullptr;  // a missing object is skipped
  device->programs().Add(900, loom::gpu::ShaderStage::kPixel, "void main() {}");
  slot.pixelShader = loom::gpu::D3DDevice_CreatePixelShader(
      device.get(),
      loom::gpu::BuildHostShaderContainer(loom::gpu::ShaderStage::kPixel, 900).data());
  ASSERT_NE(slot.declaration, nullptr);
  ASSERT_NE(slot.pixelShader, nullptr);
  device->log().Clear();
  for (size_t k = firstSlot; k < routines.size(); ++k) {
    if (k != firstSlot + 5) routines[k]();  // the other slots hold nothing
  }
  EXPECT_TRUE(device->log().Of(loom::gpu::CallId::kRelease).empty());
  routines[firstSlot + 5]();
  const auto releases = device->log().Of(loom::gpu::CallId::kRelease);
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0].args[0], reinterpret_cast<uint64_t>(slot.declaration));
  EXPECT_EQ(releases[1].args[0], reinterpret_cast<uint64_t>(slot.pixelShader));
  ShaderSlots() = {};
}

TEST_F(StaticInitTest, MissingPresetOrColourTableStopsStartUpInTheDiscErrorPath) {
  MemoryGameFiles fewer;  // installed over files_: presets 0 to 2 only
  for (int k = 0; k < 3; ++k) {
    fewer.Add(std::string(FireworkPresetFileName(k)), "");
  }
  EXPECT_DISC_ERROR(RunStaticInitialisers(),
                    testing::RegexEscape(std::string(FireworkPresetFileName(3))));
  for (int k = 3; k < kFireworkPresetCount; ++k) {
    fewer.Add(std::string(FireworkPresetFileName(k)), "");
  }
  fewer.Add(md::Data().kColourTableFile, "short");
  EXPECT_DISC_ERROR(RunStaticInitialisers(), testing::RegexEscape(md::Data().kColourTableFile));
}

// The auxiliary library's records come last, after the shader slots, and each initialiser is
// logged before it runs (the headless start-up check looks for them).
TEST_F(StaticInitTest, AuxiliaryRecordsAreLinkedAfterTheShaderSlots) {
  const auto initialisers = StaticInitialisers();
  ASSERT_GE(initialisers.size(), 3u);
  const StaticInitialiser& entry = initialisers[initialisers.size() - 2];
  const StaticInitialiser& list = initialisers.back();
  EXPECT_EQ(initialisers[initialisers.size() - 3].lastPosition, 67);
  EXPECT_EQ(entry.firstPosition, 73);
  EXPECT_EQ(list.firstPosition, 74);

  auxlib::AuxStaticRecords().entry.words[3] = 9;  // a stale word the entry's clear removes
  fwk::test::CategoryCapture log("game", spdlog::level::debug);
  RunStaticInitialisers();
  const auto words = auxlib::StaticEntryWords(auxlib::AuxStaticRecords());
  EXPECT_EQ(words, (std::array<uint32_t, 10>{0, 0x822EDC7C, 0x00403880, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(auxlib::StaticEntryListWords(auxlib::AuxStaticRecords()),
            (std::array<uint32_t, 5>{0x80000000, 0, 0, 0, 0x822EDC54}));

  const std::vector<std::string> texts = log.Texts();
  const auto at = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) - texts.begin();
  };
  EXPECT_LT(at("static initialiser 24 g_sessionSettings"),
            at("static initialiser 40-67 g_shaderSlots"));
  EXPECT_LT(at("static initialiser 40-67 g_shaderSlots"),
            at("static initialiser 73 auxlib StaticEntry"));
  EXPECT_LT(at("static initialiser 73 auxlib StaticEntry"),
            at("static initialiser 74 auxlib StaticEntryList"));
  EXPECT_LT(at("static initialiser 74 auxlib StaticEntryList"),
            static_cast<std::ptrdiff_t>(texts.size()));
}

}  // namespace
}  // namespace game
