#include "game/static_init.h"

#include <utility>
#include <vector>

#include "game/audio/sound_instance.h"
#include "game/auxlib/static_records.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_rate.h"
#include "game/foundation/firework_preset.h"
#include "game/foundation/static_data_file.h"
#include "game/gameplay/pads.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "game/render/frame.h"
#include "game/render/packed_resource.h"
#include "game/render/render_state.h"
#include "game/render/scene.h"
#include "game/render/scene_animation.h"
#include "game/render/scene_render.h"
#include "game/render/shader_slots.h"
#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "game/script/script_system.h"
#include "game/ui/string_table.h"
#include "game/ui/tagged_text_file.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_element_manager.h"
#include "game/ui/ui_particle_pool.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/crt.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

void InitSongCatalogue() {
  ConstructSongCatalogue();
  loom::kernel::crt::atexit(&DestroySongCatalogue);
}

// Both records share the one job status: a finished load or save is reported once, whichever
// player it was for.
void InitPlayerRecordIdentities() {
  auto& records = PlayerRecords();
  for (uint32_t k = 0; k < records.size(); ++k) {
    records[k].playerNumber = k;
    records[k].status = &ProfileJobState();
  }
}

void InitPlayerRecordDefaults() {
  for (PlayerRecord& record : PlayerRecords()) record.Reset();
}

// The routine the preset group registers: the presets own nothing to release.
void StaticInitNothingToRelease() {}

void StaticInitFreeColourTable() { StaticData().Free(); }

void InitFireworkPresets() {
  for (int k = 0; k < kFireworkPresetCount; ++k) {
    LoadFireworkPreset(FireworkPresets()[k], FireworkPresetFileName(k));
    loom::kernel::crt::atexit(&StaticInitNothingToRelease);
  }
}

void InitColourTable() {
  constexpr uint32_t kColourRows = 16;
  constexpr uint32_t kColourColumns = 5;
  LoadStaticDataFile(StaticData(), md::Data().kColourTableFile, kColourRows, kColourColumns);
  loom::kernel::crt::atexit(&StaticInitFreeColourTable);
}

// The game object's exit routine: the tracks' keys, last to first, then the song paths.
void ReleaseTracksAndPaths() {
  GameInstance& game = Game();
  for (auto track = game.tracks.rbegin(); track != game.tracks.rend(); ++track) {
    decltype(track->keys)().swap(track->keys);
  }
  for (std::string& path : game.songPaths.paths) std::string().swap(path);
}

// Sets the session's level to 0 on its way: the session's initialiser after it resets the
// players' meters at that level.
void InitGameObject() {
  GameStartup(&Game());
  loom::kernel::crt::atexit(&ReleaseTracksAndPaths);
}

void InitSessionSettings() { SetSessionStartValues(Session()); }

// The UI's objects: the element registry and its two layers, the text renderer (its faces are
// empty until the font loads), the UI lock the frame and the string table share, and the
// draw list's 512 quads.
void InitUIElementManager() { ElementManager(); }
void InitTextRenderer() { Text(); }
void InitUICriticalSection() { UICriticalSection().Initialize(); }
void InitUIDrawList() { DrawList(); }
// The tagged text list starts empty; UI start-up loads it. Its exit routine would free the
// lines.
void ReleaseTaggedText() { std::vector<TaggedLine>().swap(TaggedText().lines); }
void InitTaggedTextFile() {
  TaggedText();
  loom::kernel::crt::atexit(&ReleaseTaggedText);
}
// Every particle record built and free.
void InitUIParticlePool() { UIParticles(); }

// The script layer's objects: the script system (its inflate stream ready, no archive yet), and
// the popup layer and screen manager, whose exit routines give back their script names.
void InitScriptSystem() { Scripts(); }
void ReleasePopupNames() {
  Popup().scriptName.clear();
  Popup().pendingScript.clear();
}
void InitPopupLayer() { loom::kernel::crt::atexit(&ReleasePopupNames); }
void ReleaseScreenNames() {
  Screens().nextScreen.clear();
  Screens().currentScreen.clear();
}
void InitScreenManager() { loom::kernel::crt::atexit(&ReleaseScreenNames); }

// The renderer's objects: the two bundles start empty and free their parts on exit; the scene
// keeps its contents and frees its light list on exit; the display record and the colour
// history start at zero; each shader slot releases what it holds on exit.
void ReleaseUITextureBundle() { UITextures().bundle.Destroy(); }
void InitUITextureBundle() {
  UITextures().bundle.Destroy();
  loom::kernel::crt::atexit(&ReleaseUITextureBundle);
}
void ReleaseSceneLights() { std::vector<SceneLight>().swap(SceneRecord().lights); }
void InitScene() { loom::kernel::crt::atexit(&ReleaseSceneLights); }
void ReleaseSceneTextureBundle() { SceneTextures().Destroy(); }
void InitSceneTextureBundle() {
  SceneTextures().Destroy();
  loom::kernel::crt::atexit(&ReleaseSceneTextureBundle);
}
void InitRenderState() { RenderStateRecord() = RenderState{}; }
void InitHistoryEntries() { History().entries.fill(Vector4{}); }

template <uint32_t kSlot>
void ReleaseShaderSlot() {
  ShaderSlot& slot = ShaderSlots()[kSlot];
  if (slot.declaration != nullptr) loom::gpu::D3DResource_Release(slot.declaration);
  if (slot.vertexShader != nullptr) loom::gpu::D3DResource_Release(slot.vertexShader);
  if (slot.pixelShader != nullptr) loom::gpu::D3DResource_Release(slot.pixelShader);
}
template <uint32_t... kSlots>
void RegisterShaderSlotReleases(std::integer_sequence<uint32_t, kSlots...>) {
  (loom::kernel::crt::atexit(&ReleaseShaderSlot<kSlots>), ...);
}
void InitShaderSlots() {
  RegisterShaderSlotReleases(std::make_integer_sequence<uint32_t, kShaderSlotCount>{});
}

// Position 35 registers a routine that nothing lists and nothing calls: registering nothing is
// the same. Positions 68 to 72 are the system libraries' own, run by the runtime.
constexpr StaticInitialiser kStaticInitialisers[] = {
    {1, 1, "g_songCatalogue", &InitSongCatalogue},
    {2, 2, "g_playerRecords", &InitPlayerRecordIdentities},
    {3, 3, "g_playerRecords", &InitPlayerRecordDefaults},
    {4, 21, "g_fireworkPresets", &InitFireworkPresets},
    {22, 22, "g_staticDataFile", &InitColourTable},
    {23, 23, "g_game", &InitGameObject},
    {24, 24, "g_sessionSettings", &InitSessionSettings},
    {25, 25, "g_uiElementManager", &InitUIElementManager},
    {26, 26, "g_textRenderer", &InitTextRenderer},
    {27, 27, "g_taggedTextFile", &InitTaggedTextFile},
    {28, 28, "g_uiCriticalSection", &InitUICriticalSection},
    {29, 29, "g_scriptSystem", &InitScriptSystem},
    {30, 30, "g_uiParticlePool", &InitUIParticlePool},
    {31, 31, "g_popupLayer", &InitPopupLayer},
    {32, 32, "g_uiDrawList", &InitUIDrawList},
    {33, 33, "g_screenManager", &InitScreenManager},
    {34, 34, "g_uiTextures", &InitUITextureBundle},
    {36, 36, "g_scene", &InitScene},
    {37, 37, "g_sceneTextures", &InitSceneTextureBundle},
    {38, 38, "g_renderState", &InitRenderState},
    {39, 39, "g_historyEntries", &InitHistoryEntries},
    {40, 67, "g_shaderSlots", &InitShaderSlots},
    {73, 73, "auxlib StaticEntry", &auxlib::InitStaticEntry},
    {74, 74, "auxlib StaticEntryList", &auxlib::InitStaticEntryList},
};

}  // namespace

std::span<const StaticInitialiser> StaticInitialisers() { return kStaticInitialisers; }

void ApplyModuleStartValues() {
  const auto& md = md::Data();
  DisplayRefreshRate() = md.displayRefreshRate;
  DisplayWidth() = md.displayWidth;
  DisplayHeight() = md.displayHeight;
  VisualiserTrackDuration() = md.tuningBlock_visualiserTrackDuration;
  MainThreadId() = md.mainThreadId;
  PadRepeatDelay() = md.padRepeatDelay;
  PadRepeatInterval() = md.padRepeatInterval;
  SetTuningBlockFromImage(Tuning());
  for (int k = 0; k < kFireworkPresetCount; ++k) FireworkPresets()[k] = md.fireworkPresets[k];
  SetSessionSettingsFromImage(Session());
  SetFrameSettingsFromImage(FrameConfig());
  SetSceneLightingFromImage(SceneLightingRecord());
  SetSoundStartValues();
}

void RunStaticInitialisers() {
  ApplyModuleStartValues();
  for (const StaticInitialiser& initialiser : kStaticInitialisers) {
    if (initialiser.lastPosition != initialiser.firstPosition) {
      LOOM_LOG_DEBUG("game", "static initialiser {}-{} {}", initialiser.firstPosition,
                     initialiser.lastPosition, initialiser.object);
    } else {
      LOOM_LOG_DEBUG("game", "static initialiser {} {}", initialiser.firstPosition,
                     initialiser.object);
    }
    initialiser.run();
  }
}

}  // namespace game
