/*
 * Steps the system of lit sprites. Spawn requests wait in a queue until StepTimedSystem turns them
 * into sprites, then moves, ages and colours each live sprite and gives it a sort key. A step
 * keeps a fixed order: elapsed time, pending reset, queue, scene-light table, burst-light fade,
 * sprites. Sprites and burst lights sit in dense arrays where the last entry fills a dead one's
 * place, so an index does not name the same one for long. Scene lights colour the sprites here, on
 * the CPU; burst lights are only added and faded here, and Render hands them to the vertex shader.
 */
#include <algorithm>
#include <cmath>

#include "game/fireworks/effect_objects.h"
#include "game/fireworks/lit_colour_lanes.h"
#include "game/flow/game_instance.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/float_convert.h"
#include "game/foundation/scene_list.h"
#include "game/foundation/scene_node.h"
#include "game/gameplay/play_timeline.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/texture_loader.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kLitSpriteTextureFormat = 0x1A200153u;  // served as 8:8:8:8
// All bits set is D3DX's own default value; it is passed for both the image filter and the mip
// filter.
constexpr uint32_t kDefaultFilter = 0xFFFFFFFFu;

// A failed load is reported with the caller's message; if the report returns, so does this, with
// whatever the loader left in a pointer that began as null.
gpu::D3DTexture* LoadLitSpriteTexture(const std::string& file, const std::string& failure) {
  gpu::D3DTexture* texture = nullptr;
  if (gpu::D3DXCreateTextureFromFileEx(Display().device, file.c_str(), 0, 0, 0, 0,
                                       kLitSpriteTextureFormat, 1, kDefaultFilter, kDefaultFilter,
                                       0, nullptr, nullptr, &texture) != gpu::kOk) {
    ReportDiscError(failure);
  }
  return texture;
}

// The new seed as an unsigned number, to the nearest float.
float DrawLitSprite() { return static_cast<float>(StepRandomSeed()); }

Vector4 Vector4Of(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// Table order: greatest brightness first; a newcomer goes before every entry of equal or lower
// brightness and, dimmer than a full table, replaces its last entry.
void OfferSceneLight(TimedSystem& system, const TimedSystem::SceneLight& light) {
  auto& table = system.sceneLights;
  uint32_t& count = system.sceneLightCount;
  uint32_t at = 0;
  while (at < count && table[at].brightness > light.brightness) ++at;
  // Eight brighter entries let the scan run to 8, one past the end. It is pulled back to 7, the
  // shift below then moves nothing, and entry 7 is overwritten.
  if (at == kSceneLightCount) at = kSceneLightCount - 1;
  const uint32_t last = std::min(count, kSceneLightCount - 1);
  // Runs from the end down, so that no entry is overwritten before it has been copied. With count
  // 3 and at 1, entry 2 goes to 3 and entry 1 to 2, which frees slot 1; in a full table the old
  // entry 7 drops out.
  for (uint32_t i = last; i > at; --i) table[i] = table[i - 1];
  table[at] = light;
  count = std::min(count + 1, kSceneLightCount);
}

// Works the table out afresh from the timeline's scene list at each step. With no timeline or no
// list it holds fillers alone.
void RebuildSceneLights(TimedSystem& system) {
  system.sceneLightCount = 0;
  const PlayTimeline* timeline = Game().playTimeline.get();
  if (timeline != nullptr && timeline->sceneList != nullptr) {
    const SceneList& list = *timeline->sceneList;
    for (auto it = list.Begin(); it != list.End(); list.Advance(it)) {
      const SceneNode* node = list.Value(it);
      // A null node ends the walk instead of being skipped: nodes after it are not offered.
      if (node == nullptr) break;
      // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
      // 0x00FF8000 gives 1.0, about 0.502 and 0.
      const uint32_t c = node->colour;
      constexpr float kUnit = 1.0f / 255.0f;
      OfferSceneLight(system, {node->drawPosition,
                               node->scaledSize,
                               {static_cast<float>((c >> 16) & 0xFFu) * kUnit,
                                static_cast<float>((c >> 8) & 0xFFu) * kUnit,
                                static_cast<float>(c & 0xFFu) * kUnit},
                               1.0f});
    }
  }
  // LitColour sums all eight slots without looking at the count, so a slot left over must add
  // nothing: zero colour and weight do that wherever its position is.
  for (uint32_t i = system.sceneLightCount; i < kSceneLightCount; ++i) {
    TimedSystem::SceneLight& filler = system.sceneLights[i];
    filler.position = {};
    filler.colour = {};
    filler.weight = 0.0f;
  }
  // The fillers count as entries from here on. Their brightness is not set, which OfferSceneLight
  // does not notice, because the next rebuild starts again from a count of 0.
  system.sceneLightCount = kSceneLightCount;
}

// Takes decayRate x dt off each intensity and removes a light once it is below zero. With a rate
// of 0.5 and steps of 0.5 a light goes 1, 0.75, 0.5, 0.25, 0 and is removed on the fifth step,
// since exactly 0 still stays.
void FadeBurstLights(TimedSystem& system, float dt) {
  for (uint32_t i = 0; i < system.burstLightCount;) {
    BurstLight& light = system.burstLights[i];
    light.intensity = light.intensity - light.decayRate * dt;
    if (light.intensity < 0.0f) {
      --system.burstLightCount;
      // The last light takes the dead one's place and i stays put, so the moved light is faded in
      // this same pass and not missed.
      light = system.burstLights[system.burstLightCount];
      continue;
    }
    ++i;
  }
}

// The scene-light table as one step reads it: positions by axis, so a sprite's distances to
// all eight lights are worked out side by side, and each light's colour with its weight.
struct StepLights {
  // LitColour reads these arrays with aligned loads, which need addresses divisible by 16; the
  // alignment has to stay on each of them.
  alignas(16) float x[kSceneLightCount];
  alignas(16) float y[kSceneLightCount];
  alignas(16) float z[kSceneLightCount];
  alignas(16) float colour[kSceneLightCount][4];  // red, green, blue, weight
};

// Call it after RebuildSceneLights: all eight slots are copied, whatever the count was.
StepLights LightsOf(const TimedSystem& system) {
  StepLights lights;
  for (uint32_t i = 0; i < kSceneLightCount; ++i) {
    const TimedSystem::SceneLight& light = system.sceneLights[i];
    lights.x[i] = light.position.x;
    lights.y[i] = light.position.y;
    lights.z[i] = light.position.z;
    lights.colour[i][0] = light.colour.x;
    lights.colour[i][1] = light.colour.y;
    lights.colour[i][2] = light.colour.z;
    lights.colour[i][3] = light.weight;
  }
  return lights;
}

// Each light adds colour / (1 + falloff d^2), summed in table order; each channel is then kept
// within 0..1 (a NaN stays, and encodes as 0).
#if defined(__SSE2__)
// Four lanes at a time, each lane doing the plain loop's operations in their order: the lights'
// distances and attenuations side by side, then the colour sums with the channels as lanes.
uint32_t LitColour(const StepLights& lights, const Vector3& p, float falloff, const Vector4& gain) {
  // Two registers of four lanes and eight written-out additions cover exactly eight lights;
  // another count needs both of them changed.
  static_assert(kSceneLightCount == 8);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 px = _mm_set1_ps(p.x);
  const __m128 py = _mm_set1_ps(p.y);
  const __m128 pz = _mm_set1_ps(p.z);
  const __m128 f = _mm_set1_ps(falloff);
  __m128 attenuation[2];
  for (int h = 0; h < 2; ++h) {
    const __m128 dx = _mm_sub_ps(px, _mm_load_ps(lights.x + 4 * h));
    const __m128 dy = _mm_sub_ps(py, _mm_load_ps(lights.y + 4 * h));
    const __m128 dz = _mm_sub_ps(pz, _mm_load_ps(lights.z + 4 * h));
    const __m128 d2 =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    // With a falloff of zero or more the divisor is at least 1, so a light is never amplified.
    // Falloff 0.25 at a squared distance of 4 gives 1 / (1 + 1) = 0.5.
    attenuation[h] = _mm_div_ps(one, _mm_add_ps(one, _mm_mul_ps(f, d2)));
  }
  __m128 sum = _mm_setzero_ps();
// A macro and not a loop, because the lane picked by _mm_shuffle_ps has to be a compile-time
// constant. It spreads one light's attenuation over four lanes and scales that light's red, green,
// blue and weight with it.
#define FWK_ADD_LIGHT(h, lane)                                                          \
  sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(attenuation[h], attenuation[h],       \
                                                  _MM_SHUFFLE(lane, lane, lane, lane)), \
                                   _mm_load_ps(lights.colour[4 * (h) + (lane)])))
  FWK_ADD_LIGHT(0, 0);
  FWK_ADD_LIGHT(0, 1);
  FWK_ADD_LIGHT(0, 2);
  FWK_ADD_LIGHT(0, 3);
  FWK_ADD_LIGHT(1, 0);
  FWK_ADD_LIGHT(1, 1);
  FWK_ADD_LIGHT(1, 2);
  FWK_ADD_LIGHT(1, 3);
#undef FWK_ADD_LIGHT
  // std::clamp(v, 0, 1): below 0 is 0, above 1 is 1, anything else (a NaN too) stays.
  const __m128 zero = _mm_setzero_ps();
  const __m128 low = _mm_cmplt_ps(sum, zero);
  const __m128 high = _mm_cmplt_ps(one, sum);
  // A high lane takes 1, a lane in neither mask keeps its sum, and a low lane gets no bits from
  // either side, which is 0. Sums of 1.5, 0.4 and -0.2 become 1, 0.4 and 0.
  const __m128 unit = _mm_or_ps(_mm_and_ps(high, one), _mm_andnot_ps(_mm_or_ps(low, high), sum));
  return EncodeLitColourLanes(unit, _mm_setr_ps(gain.x, gain.y, gain.z, gain.w));
}
#else
float SquaredLength(float x) { return x * x; }

uint32_t LitColour(const StepLights& lights, const Vector3& p, float falloff, const Vector4& gain) {
  Vector4 sum;
  for (uint32_t i = 0; i < kSceneLightCount; ++i) {
    const float d2 = SquaredLength(p.x - lights.x[i]) + SquaredLength(p.y - lights.y[i]) +
                     SquaredLength(p.z - lights.z[i]);
    const float a = 1.0f / (1.0f + falloff * d2);
    sum.x = sum.x + a * lights.colour[i][0];
    sum.y = sum.y + a * lights.colour[i][1];
    sum.z = sum.z + a * lights.colour[i][2];
    sum.w = sum.w + a * lights.colour[i][3];
  }
  const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return EncodeLitColour({unit(sum.x), unit(sum.y), unit(sum.z), unit(sum.w)}, gain);
}
#endif

// Takes the view-space z, divided by w, scales it to an integer and complements the low 32 bits,
// so a larger depth gets a smaller key. A depth of 12.5 at a scale of 100 is 1250, and its key is
// 0xFFFFFB1D. That order holds while the scaled depth lies between 0 and the largest 32-bit value.
uint32_t SortKeyOf(const Vector3& p, const Matrix& view, float depthScale) {
  const auto& m = view.m;
  const float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
  const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
  const int64_t t = DoubleToInt64Saturated(static_cast<double>((z * (1.0f / w)) * depthScale));
  return ~static_cast<uint32_t>(static_cast<uint64_t>(t));
}

}  // namespace

// Copies field by field: a field added to TimedSprite has to be added here too, or a sprite moved
// into a dead one's place would keep the dead one's value.
void CopyFloatRecord(TimedSprite* destination, const TimedSprite& source) {
  destination->position = source.position;
  destination->life = source.life;
  destination->velocity = source.velocity;
  destination->decayRate = source.decayRate;
  destination->birthSize = source.birthSize;
  destination->deathSize = source.deathSize;
  destination->angle = source.angle;
  destination->spinRate = source.spinRate;
  destination->litColour = source.litColour;
  destination->sortKey = source.sortKey;
  destination->at56 = source.at56;
  destination->at60 = source.at60;
}

// Shared by both constructors and free of device calls, which is what the NoDeviceResources form
// relies on.
void TimedSystem::InitArrays(uint32_t capacity) {
  const auto& md = md::Data();
  useAlternateTexture = 0;
  resetPending = 0;
  spriteCapacity = capacity;
  // Sprites never grow past the capacity, so the step never allocates.
  elements.Reserve(static_cast<int32_t>(std::min<uint32_t>(capacity, INT32_MAX)), 0);
  burstLightCount = 0;
  // The two ends of FillSprites' blend: birthColour applies at life 1 and deathColour at life 0,
  // where alpha has reached 0.
  birthColour = {md.kLitSpriteBirthRed, 1.0f, 1.0f, 1.0f};
  deathColour = {md.kLitSpriteDeathGrey, md.kLitSpriteDeathGrey, md.kLitSpriteDeathGrey, 0.0f};
  currentBuffer = 0;
  lastTime = 0.0f;
}

TimedSystem::TimedSystem(uint32_t capacity, NoDeviceResources) { InitArrays(capacity); }

TimedSystem::TimedSystem(uint32_t capacity) {
  const auto& md = md::Data();
  InitArrays(capacity);
  primaryTexture = LoadLitSpriteTexture(md.kLitSpriteTextureFile, md.kLitSpriteTextureMessage);
  alternateTexture =
      LoadLitSpriteTexture(md.kLitSpriteAlternateTextureFile, md.kLitSpriteAlternateTextureMessage);
  // Worked out in 64 bits, since capacity times the sprite size could wrap in 32 and give a buffer
  // far too small for its sprites. A size that does not fit 32 bits is treated as a failed
  // creation.
  const uint64_t bytes = static_cast<uint64_t>(spriteCapacity) * kLitSpriteBytes;
  for (gpu::D3DVertexBuffer*& buffer : vertexBuffers) {
    buffer = bytes <= UINT32_MAX ? gpu::D3DDevice_CreateVertexBuffer(
                                       Display().device, static_cast<uint32_t>(bytes), 0, 0)
                                 : nullptr;
    if (buffer == nullptr) ReportDiscError(md.kLitSpriteBufferMessage);
  }
}

// Only records the request; the sprites appear at the next step. The value is a radius for a
// sphere and a speed factor for a spray. With a capacity of 1000, a count of -5 is kept as 0 and
// one of 5000 as 1000.
void TimedSystem::QueueSpawn(int32_t kind, Vector3 position, float value, int32_t count) {
  // A negative count read as unsigned would make the drain loop some four billion times.
  const auto kept =
      static_cast<uint32_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(spriteCapacity)));
  spawnQueue.PushBack({kind, position, value, kept});
}

// The duration has to be above zero, as its reciprocal is the intensity lost per unit of time: a
// duration of 2 gives a rate of 0.5.
void TimedSystem::AddLight(const Vector4& position, const Vector4& colour, float duration) {
  uint32_t slot = 0;
  if (burstLightCount < kBurstLightCapacity) {
    slot = burstLightCount++;
  } else {
    // With no slot free the dimmest light gives way; among equals the lowest index does.
    for (uint32_t i = 1; i < kBurstLightCapacity; ++i) {
      if (burstLights[i].intensity < burstLights[slot].intensity) slot = i;
    }
  }
  BurstLight& light = burstLights[slot];
  light.position = {position.x, position.y, position.z};
  light.colour = {colour.x, colour.y, colour.z};
  light.intensity = 1.0f;
  light.decayRate = 1.0f / duration;
}

void TimedSystem::SpawnSprite(const Vector4& position, const Vector4& velocity, float lifetimeScale,
                              float lifetimeBase, float birthSize, float deathScale,
                              float deathBase) {
  // A full system returns before any draw, so a refused sprite does not advance the random seed
  // here.
  if (static_cast<uint32_t>(elements.count) >= spriteCapacity) return;
  const auto& md = md::Data();
  // Four draws in a fixed order. Dropping or reordering one, even the spin's, would change the
  // values of everything drawn after it from the same seed.
  const float s1 = DrawLitSprite();
  const float s2 = DrawLitSprite();
  const float s3 = DrawLitSprite();
  const float s4 = DrawLitSprite();
  TimedSprite sprite;
  sprite.position = {position.x, position.y, position.z};
  sprite.velocity = {velocity.x, velocity.y, velocity.z};
  sprite.life = 1.0f;
  // The divisor is the sprite's lifetime: 4 gives a rate of 0.25, which takes life from 1 to 0 in
  // 4 units of time. The draw is the seed's raw size and not a fraction, so lifetimeScale has to
  // bring it down as well as set the range.
  sprite.decayRate = 1.0f / (s1 * lifetimeScale + lifetimeBase);
  sprite.angle = md.kLitSpriteAngleRange * (s2 * md.kLitSpriteDrawScale - md.kLitSpriteCentring);
  // The spin's draw is made but has no range: every sprite turns at minus the centring.
  sprite.spinRate = s3 * 0.0f - md.kLitSpriteCentring;
  sprite.birthSize = birthSize;
  sprite.deathSize = s4 * deathScale + deathBase;
  elements.PushBack(sprite);
}

void TimedSystem::SpawnSphereSprite(const Vector4& position, const Vector4& velocity) {
  const auto& md = md::Data();
  SpawnSprite(position, velocity, md.kLitSpriteDrawScale, md.kLitSpriteSphereLifetimeBase,
              md.kLitSpriteSphereBirthSize, md.kLitSpriteSphereDeathScale,
              md.kLitSpriteSphereDeathBase);
}

void TimedSystem::SpawnSpraySprite(const Vector4& position, const Vector4& velocity) {
  const auto& md = md::Data();
  SpawnSprite(position, velocity, md.kLitSpriteSprayLifetimeScale, md.kLitSpriteSprayLifetimeBase,
              md.kLitSpriteSprayBirthSize, md.kLitSpriteSprayDeathScale,
              md.kLitSpriteSprayDeathBase);
}

// Sphere sprites are placed on a shell around the point with no velocity of their own: centre (10,
// 0, 0), radius 2 and direction (0, 1, 0) give (10, 2, 0). Spray sprites all start at the point
// and fly outwards, each at its own speed.
void TimedSystem::DrainSpawnQueue() {
  const auto& md = md::Data();
  for (int32_t r = 0; r < spawnQueue.count; ++r) {
    const SpawnRequest request = spawnQueue.data[r];
    const Vector3& p = request.position;
    for (uint32_t i = 0; i < request.count; ++i) {
      Vector3 d;
      if (request.kind == kSpawnSphere) {
        RandomUnitVector3(&d);
        SpawnSphereSprite(
            {p.x + d.x * request.value, p.y + d.y * request.value, p.z + d.z * request.value, 0.0f},
            {});
      } else if (request.kind == kSpawnSpray) {
        RandomUnitVector3(&d);
        // This draw comes on top of the four in SpawnSprite, and is made even when the system is
        // full and the sprite is then refused.
        const float speed = request.value * (DrawLitSprite() * md.kLitSpriteSpraySpeedScale);
        SpawnSpraySprite({p.x, p.y, p.z, 0.0f}, {d.x * speed, d.y * speed, d.z * speed, 0.0f});
      } else {
        break;  // any other kind makes nothing
      }
    }
  }
  spawnQueue.count = 0;
}

// Takes the absolute time, not a difference; the time since the last step is worked out from
// lastTime.
void StepTimedSystem(TimedSystem& system, float now) {
  const auto& md = md::Data();
  float dt = now - system.lastTime;
  // A NaN would keep every sprite and light for ever: it counts as no time, as a step back
  // does, and a clock that is not a number is not kept for the next step.
  if (!(dt >= 0.0f) || !std::isfinite(dt)) dt = 0.0f;
  if (std::isfinite(now)) system.lastTime = now;

  // The reset comes before the queue is drained, so requests already waiting survive it and spawn
  // into the emptied system. It also replaces the lastTime just stored, so the next step measures
  // its time from resetTime.
  if (system.resetPending != 0) {
    system.lastTime = system.resetTime;
    system.burstLightCount = 0;
    system.elements.count = 0;
    system.useAlternateTexture = 0;
    system.resetPending = 0;
  }

  // Draining first means a new sprite is moved, aged and lit in the step that creates it. The
  // scene lights have to be rebuilt before LightsOf copies them below.
  system.DrainSpawnQueue();
  RebuildSceneLights(system);
  FadeBurstLights(system, dt);

  const Vector3 drift{md.kLitSpriteDrift[0], md.kLitSpriteDrift[1], md.kLitSpriteDrift[2]};
  const Vector4 gain = Vector4Of(md.kLitSpriteColourGain);
  const float falloff = md.kLitSpriteFalloff;
  const float depthScale = md.kLitSpriteDepthScale;
  // A copy: the sprite writes below could otherwise alias it and make every sprite reload it.
  const Matrix view = Game().viewMatrix;
  const StepLights lights = LightsOf(system);
  SpriteArray& sprites = system.elements;
  for (int32_t i = 0; i < sprites.count;) {
    TimedSprite& s = sprites.data[i];
    // The drift is a velocity common to all sprites, added to the motion and not to the sprite's
    // own velocity. On one axis, velocity 3, drift -1 and dt 0.5 move it by 1.
    const Vector3 p{s.position.x + s.velocity.x * dt + drift.x * dt,
                    s.position.y + s.velocity.y * dt + drift.y * dt,
                    s.position.z + s.velocity.z * dt + drift.z * dt};
    const float life = s.life - s.decayRate * dt;
    // The last sprite is copied into the gap and i stays, so it gets its own step next. When the
    // dead sprite is itself the last, lowering the count is enough.
    if (life < 0.0f) {
      --sprites.count;
      if (i != sprites.count) CopyFloatRecord(&s, sprites.data[sprites.count]);
      continue;
    }
    s.position = p;
    s.life = life;
    s.angle = s.angle + s.spinRate * dt;
    // The colour and the key both use the moved position, the one Render will draw.
    s.litColour = LitColour(lights, p, falloff, gain);
    s.sortKey = SortKeyOf(p, view, depthScale);
    ++i;
  }
}

}  // namespace game
