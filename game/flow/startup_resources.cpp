/*
 * Fills the start-up parts of the game object from module data. The texture, quad and shader steps
 * all work on Display().device, so the display must be set up before them. Textures, the quad and
 * shader files that fail are reported through ReportDiscError with their own message, while vertex
 * declarations and sounds are stored as they come back. Each step writes straight into fields of
 * the object it is given and keeps no state here.
 */
#include "game/flow/startup_resources.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/foundation/camera.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/texture_loader.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr uint32_t kWriteOnlyUsage = 8;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

void InitFrameTimer(FrameTimer* timer) {
  timer->frequency = loom::kernel::QueryPerformanceFrequency();
  const uint64_t now = loom::kernel::QueryPerformanceCounter();
  timer->interval = md::Data().kInitialInterval;
  timer->at40 = 0;
  timer->at44 = 0;
  timer->frameCount = 0;
  // Ticks divided by ticks per second give seconds: a count of 150,000,000 at 50,000,000 per
  // second gives 3.0. All start times and lastTime take this one reading, so times measured from
  // them begin at the same instant.
  const double t = static_cast<double>(now) / static_cast<double>(timer->frequency);
  timer->startTimes.fill(t);
  timer->lastTime = t;
}

void InitDefaultCamera(Camera* camera) {
  const auto& md = md::Data();
  camera->forward = Vector3{};
  camera->up = Vector3{};
  camera->world = Matrix::Identity();
  camera->view = Matrix::Identity();
  camera->fov = md.kDefaultFov;
  camera->aspect = md.kAspectStandard;
  // These match rows 2 and 1 of the identity world, so the vectors and the basis agree. LookAt
  // later builds its basis from up, which therefore must not stay zero.
  camera->forward = Vector3{0.0f, 0.0f, 1.0f};
  camera->up = Vector3{0.0f, 1.0f, 0.0f};
  // Runs on the shake fields as they are before the next step sets them.
  camera->UpdateDefault();
  // Set after the update, which itself decays the amplitude, counts the timer down and moves the
  // position.
  camera->shakeAmplitude = 0.0f;
  // Zero still counts as running: the next Update enters its timer branch once, where the zero
  // strength keeps the amplitude at zero, and leaves the timer negative.
  camera->shakeTimer = 0.0f;
  camera->shakeStrength = 0.0f;
  camera->shakeSpeed = md.kDefaultShakeSpeed;
  camera->shakePosition = 0;
}

void InitRecord16Bit(UserRecordArray& records) {
  for (UserRecord& record : records) record.SetDefault();
}

void LoadStartupTexture(GameInstance& game) {
  const auto& md = md::Data();
  // The strings are held by reference, and result points at the game's own field, so the loader
  // fills that field directly.
  struct Load {
    const std::string& file;
    const std::string& message;
    loom::gpu::D3DTexture** result;
  };
  const Load loads[] = {
      {md.kPointSpriteTextureFile, md.kPointSpriteTextureMessage, &game.pointSpriteTexture},
      {md.kSparkTextureFile, md.kSparkTextureMessage, &game.sparkTexture},
      {md.kOverlayTextureFile, md.kOverlayTextureMessage, &game.overlayTexture},
  };
  for (const Load& load : loads) {
    // Any result but 0 is a failure, reported with the message of that texture.
    if (loom::gpu::D3DXCreateTextureFromFile(Display().device, load.file.c_str(), load.result) !=
        0) {
      ReportDiscError(load.message);
    }
  }
}

void CreateStartupVertexBuffer(GameInstance& game) {
  const auto& md = md::Data();
  game.startupQuad = loom::gpu::D3DDevice_CreateVertexBuffer(Display().device, kStartupQuadBytes,
                                                             kWriteOnlyUsage, 1);
  if (game.startupQuad == nullptr) ReportDiscError(md.kStartupQuadMessage);
  void* data = loom::gpu::D3DVertexBuffer_Lock(game.startupQuad, 0, 0, 0);
  const float a = md.kQuadEdgeA;
  const float b = md.kQuadEdgeB;
  // The corners lie in the plane y = 0 and go round the edge, so neighbours in the array share a
  // side. u is 1 at x = a and 0 at x = b; v is 1 at z = a and 0 at z = b.
  const StartupQuadVertex quad[4] = {
      {a, 0.0f, b, kWhite, 1.0f, 0.0f},
      {a, 0.0f, a, kWhite, 1.0f, 1.0f},
      {b, 0.0f, a, kWhite, 0.0f, 1.0f},
      {b, 0.0f, b, kWhite, 0.0f, 0.0f},
  };
  // The array is 4 * 24 = 96 bytes, the size the buffer was created with, so the copy fills it
  // exactly.
  if (data != nullptr) std::memcpy(data, quad, sizeof(quad));
  loom::gpu::D3DVertexBuffer_Unlock(game.startupQuad);
}

void LoadStartupShaders(GameInstance& game) {
  const auto& md = md::Data();
  FlowNeighbours& n = Neighbours();
  loom::gpu::D3DDevice* device = Display().device;
  StartupShaders& s = game.startupShaders;
  // Only a negative result is a failure here, unlike the texture loader's test for 0. The loader
  // is handed the address of the field in startupShaders.
  auto vertex = [&n](const std::string& file, const std::string& message,
                     loom::gpu::D3DVertexShader** shader) {
    if (n.LoadVertexShaderFile(file, shader) < 0) ReportDiscError(message);
  };
  auto pixel = [&n](const std::string& file, const std::string& message,
                    loom::gpu::D3DPixelShader** shader) {
    if (n.LoadPixelShaderFile(file, shader) < 0) ReportDiscError(message);
  };
  // The declarations are stored as they come back, unchecked.
  n.GetCachedVertexDeclaration(device, kStartupDeclarationA.data(), &s.declarationA);
  vertex(md.kVertexShaderAFile, md.kVertexShaderAMessage, &s.vertexShaderA);
  pixel(md.kPixelShaderAFile, md.kPixelShaderAMessage, &s.pixelShaderA);
  // The same element array is used again below for the point sprites, so a change to it alters
  // both declarations. Its vertex takes 12 + 4 + 4 = 20 bytes.
  n.GetCachedVertexDeclaration(device, kStartupDeclarationPoints.data(), &s.declarationB);
  vertex(md.kVertexShaderBFile, md.kVertexShaderBMessage, &s.vertexShaderB);
  n.InitRenderEffects(nullptr, 0);
  pixel(md.kPixelShaderB1File, md.kPixelShaderB1Message, &s.pixelShaderB1);
  pixel(md.kPixelShaderB2File, md.kPixelShaderB2Message, &s.pixelShaderB2);
  n.GetCachedVertexDeclaration(device, kStartupDeclarationPoints.data(), &s.pointSpriteDeclaration);
  vertex(md.kPointSpriteVertexShaderFile, md.kPointSpriteVertexShaderMessage,
         &s.pointSpriteVertexShader);
  pixel(md.kPointSpritePixelShaderFile, md.kPointSpritePixelShaderMessage,
        &s.pointSpritePixelShader);
}

void InitAudio(GameInstance& game) {
  FlowNeighbours& n = Neighbours();
  n.CreateAudioSystem();
  const auto& names = md::Data().soundNameTable;
  // Slot i takes name i, so the order of the name table decides which sound an index means, and
  // the table needs a name for every slot. A null stays in its slot and only lowers the logged
  // count.
  for (size_t i = 0; i < game.sounds.size(); ++i) game.sounds[i] = n.LoadSound(names[i]);
  const auto loaded = std::count_if(game.sounds.begin(), game.sounds.end(),
                                    [](const SoundData* sound) { return sound != nullptr; });
  LOOM_LOG_INFO("game", "Sounds loaded: {} of {}", loaded, game.sounds.size());
}

void PersistDisplay() { loom::gpu::D3DDevice_PersistDisplay(Display().device); }

}  // namespace game
