/*
 * Holds the shader set as compile-time tables built in layers. Layouts, constants, interpolators
 * and fetches come first; stage tables refer to them, and kSlots joins a layout and its stride
 * with a vertex stage and, in all but two rows, a pixel stage. The lists are shared between
 * stages, so an edit to one reaches every stage and slot that uses it. The parts of a row must
 * agree: the layout supplies what the vertex stage fetches, and the vertex stage exports what the
 * pixel stage reads.
 */
#include "game/shaders/slot_tables.h"

#include <array>

#include "game/render/shader_slots.h"
#include "game/shaders/shader_programs.h"

namespace game::shaders {
namespace {

namespace gpu = loom::gpu;
using gpu::D3DVertexElement;
using gpu::kDeclEnd;

// Every element is in stream 0, matching the single stride each slot is linked with. Offsets are
// in bytes and are written by hand, so a changed type means moving each later offset and the
// slot's stride.
constexpr D3DVertexElement El(uint16_t offset, uint32_t type, uint8_t usage, uint8_t index = 0) {
  return D3DVertexElement{0, offset, type, 0, usage, index, 0};
}

// The same usage codes tag layouts, fetches and interpolators, so an element and the fetch that
// reads it can be compared by usage and index.
constexpr uint8_t kPos = gpu::kUsagePosition;
constexpr uint8_t kNormal = gpu::kUsageNormal;
constexpr uint8_t kPSize = gpu::kUsagePointSize;
constexpr uint8_t kTex = gpu::kUsageTexCoord;
constexpr uint8_t kColour = gpu::kUsageColour;

// Vertex layouts.
constexpr D3DVertexElement kMeshLayout[] = {El(0, gpu::kDeclFloat3, kPos),
                                            El(12, gpu::kDeclPackedNormal, kNormal),
                                            El(16, gpu::kDeclHalf2, kTex), kDeclEnd};
// The position takes 16 bytes and the texture coordinate 8, which gives the stride of 24 in the
// quad rows of kSlots.
constexpr D3DVertexElement kQuadLayout[] = {El(0, gpu::kDeclFloat4, kPos),
                                            El(16, gpu::kDeclFloat2, kTex), kDeclEnd};
// Serves two slots, specular and solid, both with a stride of 12.
constexpr D3DVertexElement kPointLayout[] = {El(0, gpu::kDeclFloat3, kPos), kDeclEnd};
// Two floats are the whole vertex; the noise vertex stage gets everything else from this position.
constexpr D3DVertexElement kNoiseLayout[] = {El(0, gpu::kDeclFloat2, kPos), kDeclEnd};
// The colour is four full floats here, 16 bytes from offset 12 to 28, where the sprite layouts
// pack theirs into 4. The point size ends the vertex at 32.
constexpr D3DVertexElement kStarLayout[] = {El(0, gpu::kDeclFloat3, kPos),
                                            El(12, gpu::kDeclFloat4, kColour),
                                            El(28, gpu::kDeclFloat1, kPSize), kDeclEnd};
// The position has four components, so the stride is 16 rather than the 12 of kPointLayout.
constexpr D3DVertexElement kPositionOnlyLayout[] = {El(0, gpu::kDeclFloat4, kPos), kDeclEnd};
// Two packed colours follow the position, told apart only by usage index 0 and 1. The size is 12 +
// 4 + 4 + 8 = 28.
constexpr D3DVertexElement kLitSpriteLayout[] = {
    El(0, gpu::kDeclFloat3, kPos), El(12, gpu::kDeclColour, kColour),
    El(16, gpu::kDeclColour, kColour, 1), El(20, gpu::kDeclFloat2, kTex), kDeclEnd};
// Same usages as kStarLayout, so both work with kFetchStar, but the packed colour brings the
// stride down to 20.
constexpr D3DVertexElement kLightSpriteLayout[] = {El(0, gpu::kDeclFloat3, kPos),
                                                   El(12, gpu::kDeclColour, kColour),
                                                   El(16, gpu::kDeclFloat1, kPSize), kDeclEnd};
// The extra float at offset 24 is texture coordinate 1. Both particle slots declare it, though
// only the sparkle stage fetches it; it has to stay for the shared stride of 28.
constexpr D3DVertexElement kParticleLayout[] = {
    El(0, gpu::kDeclFloat3, kPos), El(12, gpu::kDeclColour, kColour),
    El(16, gpu::kDeclFloat2, kTex), El(24, gpu::kDeclFloat1, kTex, 1), kDeclEnd};
// The position is only two floats, which moves the texture coordinate to offset 8 and ends the
// vertex at 20.
constexpr D3DVertexElement kOverlayLayout[] = {El(0, gpu::kDeclFloat2, kPos),
                                               El(8, gpu::kDeclFloat2, kTex),
                                               El(16, gpu::kDeclFloat1, kTex, 1), kDeclEnd};
// The four-component position pushes the colour to 16 and the texture coordinate to 20, for a
// stride of 28.
constexpr D3DVertexElement kUISpriteLayout[] = {El(0, gpu::kDeclFloat4, kPos),
                                                El(16, gpu::kDeclColour, kColour),
                                                El(20, gpu::kDeclFloat2, kTex), kDeclEnd};

// Constants.
constexpr RegisterSet kF = RegisterSet::kFloat4;
// Samplers are numbered apart from the float registers, so a sampler at 0 does not clash with a
// float constant at 0 in the same list.
constexpr RegisterSet kS = RegisterSet::kSampler;
// The count is the number of registers read, while the type always stays 4x4. A matrix is stored
// by columns, so a count of 3 gives x, y and z of a transformed point and leaves out w.
constexpr Constant Mat(const char* name, uint16_t first, uint16_t count = 4) {
  return Constant{name, kF, first, count, kMatrix};
}
// A scalar or a two-component vector still occupies one whole register; only the type record
// differs between these helpers.
constexpr Constant F1(const char* name, uint16_t first) { return {name, kF, first, 1, kFloat}; }
constexpr Constant F2(const char* name, uint16_t first) { return {name, kF, first, 1, kFloat2}; }
constexpr Constant F4(const char* name, uint16_t first) { return {name, kF, first, 1, kFloat4}; }
constexpr Constant Smp(const char* name, uint16_t first) { return {name, kS, first, 1, kSampler}; }

// world covers registers 4 to 6 only, and 8 to 11 stay unlisted here. lightsMatrix sits at 12 in
// the shadowed list too, so both stages take it from the same place.
constexpr Constant kSceneVertexConstants[] = {Mat("worldViewProjection", 0), Mat("world", 4, 3),
                                              Mat("lightsMatrix", 12)};
// Adds shadowMatrix in registers 8 to 11, exactly filling the space before lightsMatrix at 12.
constexpr Constant kShadowedVertexConstants[] = {Mat("worldViewProjection", 0),
                                                 Mat("world", 4, 3), Mat("shadowMatrix", 8),
                                                 Mat("lightsMatrix", 12)};
constexpr Constant kWaterVertexConstants[] = {Mat("worldViewProjection", 0), Mat("world", 4, 3)};
// Unlike the scene stages, this one reads all four registers of world, 4 to 7.
constexpr Constant kSpecularVertexConstants[] = {Mat("worldViewProjection", 0), Mat("world", 4)};
// Shared by the star and shadow caster stages.
constexpr Constant kWvpOnly[] = {Mat("worldViewProjection", 0)};
constexpr Constant kViewProjOnly[] = {Mat("g_ViewProj", 0)};
// Each array has six elements of one register: positions in 8 to 13, colours in 16 to 21. The
// positions use three components but still advance a full register per element.
constexpr Constant kLitSpriteVertexConstants[] = {
    Mat("g_ViewProj", 0), F4("g_AmbientColour", 4), {"g_LightPositions", kF, 8, 6, kFloat3x6},
    {"g_LightColours", kF, 16, 6, kFloat4x6}};
// Same register and type as kViewProjOnly under a different name. The name is part of the listed
// constant, so the two lists are not interchangeable.
constexpr Constant kLightSpriteVertexConstants[] = {Mat("g_ViewProjection", 0)};
// The sampler belongs to the vertex stage: this program reads a texture while processing vertices.
// g_Time is far from the rest, at register 32.
constexpr Constant kSparkleVertexConstants[] = {Mat("g_ViewProj", 0), F1("g_Opacity", 4),
                                                F1("g_Time", 32), Smp("s_SparkleTexture", 0)};
constexpr Constant kParticleVertexConstants[] = {Mat("g_ViewProj", 0), F1("g_Opacity", 4)};

// Registers are sparse, and the lit scene lists keep shared names at the same numbers, such as
// baseColour at 1 and bonusFactor at 11.
constexpr Constant kScenePixelConstants[] = {
    F4("cameraPosition", 0),    F4("baseColour", 1),       F4("lightPosition0", 2),
    F4("directionalColour0", 5), F1("upLightY", 6),        F4("upLightColour", 7),
    F1("bonusFactor", 11),      F1("gFogNear", 12),        F1("gFogScale", 13),
    F4("gFogColour", 14),       F4("fireworkPosition", 15), F4("fireworkColour", 16),
    F1("fireworkRadius", 17),   F1("reflectionFactor", 18), F4("targetPosition", 19),
    F4("minMax", 32),           Smp("texDiffuse", 0),      Smp("texReflection", 1),
    Smp("texWindow", 2)};
// Lists no fog constants, so 12 to 14 are absent. minMax stays at register 32 but is typed with
// two components instead of the four in kScenePixelConstants. The shadow and light textures use
// samplers 5 and 6, clear of the three scene textures.
constexpr Constant kShadowedPixelConstants[] = {
    F4("cameraPosition", 0),    F4("baseColour", 1),        F4("lightPosition0", 2),
    F4("directionalColour0", 5), F1("upLightY", 6),         F4("upLightColour", 7),
    F1("bonusFactor", 11),      F4("fireworkPosition", 15), F4("fireworkColour", 16),
    F1("fireworkRadius", 17),   F1("reflectionFactor", 18), F4("targetPosition", 19),
    F2("minMax", 32),           Smp("texDiffuse", 0),       Smp("texReflection", 1),
    Smp("texWindow", 2),        Smp("texShadow", 5),        Smp("texLights", 6)};
// Keeps the fog and reflection registers of the scene list, drops the light and firework ones, and
// adds waterHeight at 33, directly after minMax.
constexpr Constant kWaterPixelConstants[] = {
    F4("cameraPosition", 0), F4("baseColour", 1),        F1("bonusFactor", 11),
    F1("gFogNear", 12),      F1("gFogScale", 13),        F4("gFogColour", 14),
    F1("reflectionFactor", 18), F4("targetPosition", 19), F4("minMax", 32),
    F1("waterHeight", 33),   Smp("texDiffuse", 0),       Smp("texReflection", 1),
    Smp("texWindow", 2)};
// Has no camera, fog or reflection entries. upLightExposure at 10 appears in this list alone, and
// texLights keeps the sampler number 6 it has in the shadowed list.
constexpr Constant kSceneLightsPixelConstants[] = {
    F4("baseColour", 1),       F4("lightPosition0", 2),    F4("directionalColour0", 5),
    F1("upLightY", 6),         F4("upLightColour", 7),     F4("upLightExposure", 10),
    F1("bonusFactor", 11),     F4("fireworkPosition", 15), F4("fireworkColour", 16),
    F1("fireworkRadius", 17),  F4("minMax", 32),           Smp("texDiffuse", 0),
    Smp("texLights", 6)};
// Register 33 holds time here but waterHeight in the water list, so a value left over from one
// slot means something else in the other.
constexpr Constant kSkyPixelConstants[] = {F1("bonusFactor", 11), F2("minMax", 32),
                                           F1("time", 33), Smp("tSky", 0), Smp("tNebula", 4)};
constexpr Constant kT0Only[] = {Smp("t0", 0)};
constexpr Constant kDownsamplePixelConstants[] = {F4("texelSize", 0), Smp("t0", 0)};
constexpr Constant kGlowPixelConstants[] = {F1("gExposure", 8), F1("gFactor", 9), Smp("t0", 0),
                                            Smp("t1", 1)};
// Two arrays of sixteen registers sit back to back: offsets in 0 to 15, weights in 16 to 31.
// Lengthening the first would run into the second.
constexpr Constant kBlurPixelConstants[] = {{"gOffsets", kF, 0, 16, kFloat4x16},
                                            {"gWeights", kF, 16, 16, kFloat4x16},
                                            Smp("s0", 0)};
// The first three scalars and first three samplers match kCompositeSimplePixelConstants register
// for register; this list adds one scalar and three samplers after them.
constexpr Constant kCompositePixelConstants[] = {
    F1("gScale", 0),    F1("gCap", 1),      F1("gBonus", 2),     F1("gMultiplayerBonus", 3),
    Smp("tSharp", 0),   Smp("tDepth", 1),   Smp("tBlur", 2),     Smp("tSmoke", 3),
    Smp("tNoise", 4),   Smp("tRipple", 5)};
constexpr Constant kCompositeSimplePixelConstants[] = {F1("gScale", 0),  F1("gCap", 1),
                                                       F1("gBonus", 2),  Smp("tSharp", 0),
                                                       Smp("tDepth", 1), Smp("tBlur", 2)};
// bonusFactor is at 3 and minMax at 4 here, not at 11 and 32 as in the scene lists, so register
// numbers cannot be carried over from those slots.
constexpr Constant kOutlinePixelConstants[] = {
    F2("uvScale", 0),  F1("zScale", 1),   F4("lineColour", 2), F1("bonusFactor", 3),
    F2("minMax", 4),   Smp("tImage", 0),  Smp("tDepth", 1),    Smp("tStencil", 2)};
constexpr Constant kImagePixelConstants[] = {Smp("tImage", 0)};
// The normal map is on sampler 5, with nothing listed between it and the back buffer on 0.
constexpr Constant kDistortPixelConstants[] = {Smp("s_BackBuffer", 0), Smp("s_NormalMap", 5)};
constexpr Constant kHeightPixelConstants[] = {Smp("s_HeightMap", 0)};
// Registers 12 and 13 hold the two inverse factors here, while the scene and water lists have fog
// values there.
constexpr Constant kSpecularPixelConstants[] = {
    F4("cameraPosition", 0),   F4("baseColour", 1),    F4("lightPosition0", 2),
    F1("specularPower0", 3),   F4("specularColour0", 4), F1("invBonusFactor", 12),
    F1("invMultiplayerBonus", 13), Smp("tReflection", 0), Smp("tPerlin", 1)};
// Written out in full because Smp gives the plain sampler type, and this texture is a volume.
constexpr Constant kNoisePixelConstants[] = {F1("g_Time", 0),
                                             {"s_Noise", kS, 0, 1, kVolumeSampler}};
constexpr Constant kStarsPixelConstants[] = {F1("bonusFactor", 11), F2("minMax", 32),
                                             Smp("tex0", 0)};
// Used by both the textured sprite and the particle pixel stages, which differ in the
// interpolators they read.
constexpr Constant kTexturePixelConstants[] = {Smp("s_Texture", 0)};

// Interpolators.
constexpr Interpolator kSceneOut[] = {
    {kNormal, 0, 0, 0x7}, {kTex, 0, 1, 0x3}, {kTex, 1, 2, 0x7}, {kTex, 2, 3, 0xF}, {kTex, 4, 4, 0xF}};
// The third field is the interpolator number, which need not equal the usage index: texture
// coordinate 4 is number 5 here but number 4 in kSceneOut, where coordinate 3 is missing.
constexpr Interpolator kShadowedOut[] = {{kNormal, 0, 0, 0x7}, {kTex, 0, 1, 0x3},
                                         {kTex, 1, 2, 0x7},    {kTex, 2, 3, 0xF},
                                         {kTex, 3, 4, 0xF},    {kTex, 4, 5, 0xF}};
// A view of the first four entries of kSceneOut, leaving out texture coordinate 4. Reordering
// kSceneOut would therefore also change the water, sky and scene pixel stages.
constexpr std::span<const Interpolator> kWaterOut{kSceneOut, 4};
// Mask 0x3 is bits 0 and 1, so only x and y are carried.
constexpr Interpolator kTex0xy[] = {{kTex, 0, 0, 0x3}};
constexpr Interpolator kSpecularOut[] = {{kTex, 0, 0, 0xF}, {kTex, 1, 1, 0xF}};
constexpr Interpolator kStarsOut[] = {{kTex, 0, 0, 0xF}, {kColour, 0, 1, 0xF}};
// The texture coordinate stands before the colour because the list is sorted by usage, not by the
// order of the vertex layout.
constexpr Interpolator kSpriteOut[] = {{kTex, 0, 0, 0x3}, {kColour, 0, 1, 0xF}};
constexpr Interpolator kColour0Out[] = {{kColour, 0, 0, 0xF}};
// There is no texture coordinate entry: the second item is colour 1, with only x and y in its
// mask.
constexpr Interpolator kParticleOut[] = {{kColour, 0, 0, 0xF}, {kColour, 1, 1, 0x3}};
// Mask 0x1 passes just x of texture coordinate 1, matching the single float in kOverlayLayout.
constexpr Interpolator kOverlayOut[] = {{kTex, 0, 0, 0x3}, {kTex, 1, 1, 0x1}};

// Fetches.
constexpr Fetch kFetchMesh[] = {{kPos, 0}, {kNormal, 0}, {kTex, 0}};
// Also paired with kMeshLayout in the shadow caster slot, where the normal and texture coordinate
// are declared but not fetched.
constexpr Fetch kFetchPosition[] = {{kPos, 0}};
constexpr Fetch kFetchQuad[] = {{kPos, 0}, {kTex, 0}};
// Names usages, not formats, so it serves both the float colour of the stars and the packed colour
// of the light sprites.
constexpr Fetch kFetchStar[] = {{kPos, 0}, {kColour, 0}, {kPSize, 0}};
constexpr Fetch kFetchLitSprite[] = {{kPos, 0}, {kColour, 0}, {kColour, 1}, {kTex, 0}};
// Goes one fetch beyond kFetchParticle, reading texture coordinate 1 as well.
constexpr Fetch kFetchParticleSparkle[] = {{kPos, 0}, {kColour, 0}, {kTex, 0}, {kTex, 1}};
constexpr Fetch kFetchParticle[] = {{kPos, 0}, {kColour, 0}, {kTex, 0}};
constexpr Fetch kFetchOverlay[] = {{kPos, 0}, {kTex, 0}, {kTex, 1}};
constexpr Fetch kFetchUISprite[] = {{kPos, 0}, {kColour, 0}, {kTex, 0}};

// Vertex stages: program, constants, interpolators, fetches, exports, control word, flags,
// header part, microcode part, literals.
constexpr StageTable kVsScene{kVertexScene, kSceneVertexConstants, kSceneOut, kFetchMesh, 11,
                              0x00410003u, 0, 360, 376, true};
// The 0 after the control word is given explicitly because StageTable defaults its flags word to
// 1, the usual value for pixel stages.
constexpr StageTable kVsShadowed{kVertexSceneShadowed, kShadowedVertexConstants, kShadowedOut,
                                 kFetchMesh, 12, 0x00510004u, 0, 404, 424, true};
constexpr StageTable kVsWater{kVertexWater, kWaterVertexConstants, kWaterOut, kFetchMesh, 8,
                              0x00310003u, 0, 272, 240, false};
// Lists no constants, so drawing with it needs no vertex registers set. Ten slots share this
// stage, and each of their pixel stages reads kTex0xy.
constexpr StageTable kVsQuad{kVertexScreenQuad, {}, kTex0xy, kFetchQuad, 1, 0x00010001u, 0,
                             144, 96, false};
// Fetches nothing but the position, yet exports two full four-component coordinates; they come
// from the position and the constants.
constexpr StageTable kVsSpecular{kVertexSpecular, kSpecularVertexConstants, kSpecularOut,
                                 kFetchPosition, 6, 0x00110001u, 0, 288, 256, true};
// With no constants and only a position to fetch, the exported coordinate can depend on nothing
// but that position and the literals.
constexpr StageTable kVsNoise{kVertexNoise, {}, kTex0xy, kFetchPosition, 1, 0x00010001u, 0,
                              180, 184, true};
constexpr StageTable kVsStars{kVertexStars, kWvpOnly, kStarsOut, kFetchStar, 2, 0x02110002u, 0,
                              212, 180, false};
// Exports no interpolators and has no pixel stage in its slot; the position is its only result.
constexpr StageTable kVsPositionOnly{kVertexPositionOnly, {}, {}, kFetchPosition, 0,
                                     0x00010000u, 0, 132, 72, false};
constexpr StageTable kVsLitSprites{kVertexLitSprites, kLitSpriteVertexConstants, kSpriteOut,
                                   kFetchLitSprite, 3, 0x00110009u, 0, 412, 724, true};
// Fetches the position alone from the full mesh layout, so the same meshes can be drawn without a
// separate vertex format.
constexpr StageTable kVsShadowCaster{kVertexShadowCaster, kWvpOnly, {}, kFetchPosition, 0,
                                     0x00010000u, 0, 188, 108, false};
constexpr StageTable kVsLightSprites{kVertexLightSprites, kLightSpriteVertexConstants,
                                     kColour0Out, kFetchStar, 1, 0x02010002u, 0, 204, 156, false};
// Exports the same kParticleOut as kVsParticle, which is what lets both slots use kPsParticle.
constexpr StageTable kVsParticleSparkle{kVertexParticleSparkle, kSparkleVertexConstants,
                                        kParticleOut, kFetchParticleSparkle, 2, 0x00110003u, 0,
                                        380, 304, true};
constexpr StageTable kVsParticle{kVertexParticle, kParticleVertexConstants, kParticleOut,
                                 kFetchParticle, 2, 0x00110002u, 0, 252, 156, false};
constexpr StageTable kVsOverlay{kVertexOverlay2D, {}, kOverlayOut, kFetchOverlay, 2,
                                0x00110001u, 0, 156, 120, false};
// Exports the same kSpriteOut as the lit sprite stage, so the two slots share kPsTexturedSprite.
constexpr StageTable kVsUISprite{kVertexUISprite, {}, kSpriteOut, kFetchUISprite, 2, 0x00110002u,
                                 0, 156, 120, false};
constexpr StageTable kVsSolid{kVertexSolid, kViewProjOnly, {}, kFetchPosition, 0, 0x00010000u,
                              0, 180, 108, false};

// Pixel stages: program, constants, interpolators read, -, -, control word, word 7, header
// part, microcode part, literals.
constexpr StageTable Ps(uint32_t program, std::span<const Constant> constants,
                        std::span<const Interpolator> reads, uint32_t control, uint32_t header,
                        uint32_t microcode, bool literals, uint32_t flags = 1) {
  // Flags come last in the parameters so they can default to 1, but StageTable wants them before
  // the two sizes; the order is changed here. Fetches and exports belong to vertex stages and stay
  // empty.
  return StageTable{program, constants, reads, {}, 0, control, flags, header, microcode, literals};
}
// Reads four interpolators although kVsScene exports five; the fifth is only read by
// kPsSceneLights.
constexpr StageTable kPsScene = Ps(kPixelScene, kScenePixelConstants, kWaterOut, 0x10000900u,
                                   852, 640, true);
constexpr StageTable kPsShadowed = Ps(kPixelSceneShadowed, kShadowedPixelConstants, kShadowedOut,
                                      0x10000B00u, 848, 748, true);
// The one pixel stage that overrides the default flags word.
constexpr StageTable kPsWater = Ps(kPixelWater, kWaterPixelConstants, kWaterOut, 0x10000500u, 640,
                                   532, true, 0x21);
constexpr StageTable kPsCopy = Ps(kPixelCopy, kT0Only, kTex0xy, 0x10000000u, 164, 60, false);
constexpr StageTable kPsDownsample = Ps(kPixelDownsample, kDownsamplePixelConstants, kTex0xy,
                                        0x10001500u, 252, 580, true);
constexpr StageTable kPsGlow = Ps(kPixelGlow, kGlowPixelConstants, kTex0xy, 0x10000C00u, 304,
                                  664, true);
constexpr StageTable kPsSpecular = Ps(kPixelSpecular, kSpecularPixelConstants, kSpecularOut,
                                      0x10000600u, 528, 544, true);
constexpr StageTable kPsNoise = Ps(kPixelNoise, kNoisePixelConstants, kTex0xy, 0x10000300u, 252,
                                   340, true);
// Runs behind kVsScene like the scene stage, and also leaves its fifth interpolator unread.
constexpr StageTable kPsSky = Ps(kPixelSky, kSkyPixelConstants, kWaterOut, 0x10000400u, 360, 256,
                                 true);
constexpr StageTable kPsStars = Ps(kPixelStars, kStarsPixelConstants, kStarsOut, 0x10040300u, 304,
                                   232, true);
constexpr StageTable kPsBlur = Ps(kPixelBlur, kBlurPixelConstants, kTex0xy, 0x10000F00u, 240, 612,
                                  false);
constexpr StageTable kPsComposite = Ps(kPixelComposite, kCompositePixelConstants, kTex0xy,
                                       0x10000800u, 476, 412, true);
constexpr StageTable kPsCompositeSimple = Ps(kPixelCompositeSimple, kCompositeSimplePixelConstants,
                                             kTex0xy, 0x10000200u, 316, 120, false);
constexpr StageTable kPsOutline = Ps(kPixelOutline, kOutlinePixelConstants, kTex0xy, 0x10000400u,
                                     460, 412, true);
// Reads all of kSceneOut, including the texture coordinate 4 that the other pixel stages behind
// kVsScene skip.
constexpr StageTable kPsSceneLights = Ps(kPixelSceneLights, kSceneLightsPixelConstants, kSceneOut,
                                         0x10000700u, 660, 388, true);
constexpr StageTable kPsImage = Ps(kPixelImage, kImagePixelConstants, kTex0xy, 0x10000400u, 208,
                                   220, true);
constexpr StageTable kPsTexturedSprite = Ps(kPixelTexturedSprite, kTexturePixelConstants,
                                            kSpriteOut, 0x10000100u, 176, 60, false);
// Has no constants or samplers, so the interpolated colour is its only input that varies.
constexpr StageTable kPsLightSprites = Ps(kPixelLightSprites, {}, kColour0Out, 0x10040100u, 164,
                                          160, true);
constexpr StageTable kPsParticle = Ps(kPixelParticle, kTexturePixelConstants, kParticleOut,
                                      0x10000100u, 216, 172, true);
constexpr StageTable kPsOverlay = Ps(kPixelOverlay2D, {}, kOverlayOut, 0x10000100u, 168, 208,
                                     true);
constexpr StageTable kPsDistort = Ps(kPixelDistort, kDistortPixelConstants, kTex0xy, 0x10000000u,
                                     248, 160, true);
constexpr StageTable kPsHeightToNormal = Ps(kPixelHeightToNormal, kHeightPixelConstants, kTex0xy,
                                            0x10000100u, 212, 220, true);
// Takes neither constants nor interpolators, so nothing set from outside through this table can
// change its result.
constexpr StageTable kPsSolid = Ps(kPixelSolid, {}, {}, 0x10000000u, 160, 100, true);

// Rows are in creation order and slot 7 has no row. The stride is not computed from the layout, so
// the two must be kept in step: for kMeshLayout, 12 + 4 + 4 = 20. The position-only and shadow
// caster rows pass a null pixel stage, which sends them down the vertex-only path in
// CreateShaderSet.
constexpr std::array kSlots = {
    SlotTable{SHADER_SCENE, kMeshLayout, 20, &kVsScene, &kPsScene},
    SlotTable{SHADER_SCENE_SHADOWED, kMeshLayout, 20, &kVsShadowed, &kPsShadowed},
    SlotTable{SHADER_WATER, kMeshLayout, 20, &kVsWater, &kPsWater},
    SlotTable{SHADER_COPY, kQuadLayout, 24, &kVsQuad, &kPsCopy},
    SlotTable{SHADER_DOWNSAMPLE, kQuadLayout, 24, &kVsQuad, &kPsDownsample},
    SlotTable{SHADER_GLOW, kQuadLayout, 24, &kVsQuad, &kPsGlow},
    SlotTable{SHADER_SPECULAR, kPointLayout, 12, &kVsSpecular, &kPsSpecular},
    SlotTable{SHADER_NOISE, kNoiseLayout, 8, &kVsNoise, &kPsNoise},
    SlotTable{SHADER_SKY, kMeshLayout, 20, &kVsScene, &kPsSky},
    SlotTable{SHADER_STARS, kStarLayout, 32, &kVsStars, &kPsStars},
    SlotTable{SHADER_BLUR, kQuadLayout, 24, &kVsQuad, &kPsBlur},
    SlotTable{SHADER_COMPOSITE, kQuadLayout, 24, &kVsQuad, &kPsComposite},
    SlotTable{SHADER_COMPOSITE_SIMPLE, kQuadLayout, 24, &kVsQuad, &kPsCompositeSimple},
    SlotTable{SHADER_OUTLINE, kQuadLayout, 24, &kVsQuad, &kPsOutline},
    SlotTable{SHADER_POSITION_ONLY, kPositionOnlyLayout, 16, &kVsPositionOnly, nullptr},
    SlotTable{SHADER_SCENE_LIGHTS, kMeshLayout, 20, &kVsScene, &kPsSceneLights},
    SlotTable{SHADER_IMAGE, kQuadLayout, 24, &kVsQuad, &kPsImage},
    SlotTable{SHADER_LIT_SPRITES, kLitSpriteLayout, 28, &kVsLitSprites, &kPsTexturedSprite},
    SlotTable{SHADER_SHADOW_CASTER, kMeshLayout, 20, &kVsShadowCaster, nullptr},
    SlotTable{SHADER_LIGHT_SPRITES, kLightSpriteLayout, 20, &kVsLightSprites, &kPsLightSprites},
    SlotTable{SHADER_PARTICLE_SPARKLE, kParticleLayout, 28, &kVsParticleSparkle, &kPsParticle},
    SlotTable{SHADER_PARTICLE, kParticleLayout, 28, &kVsParticle, &kPsParticle},
    SlotTable{SHADER_OVERLAY_2D, kOverlayLayout, 20, &kVsOverlay, &kPsOverlay},
    SlotTable{SHADER_DISTORT, kQuadLayout, 24, &kVsQuad, &kPsDistort},
    SlotTable{SHADER_HEIGHT_TO_NORMAL, kQuadLayout, 24, &kVsQuad, &kPsHeightToNormal},
    SlotTable{SHADER_UI_SPRITE, kUISpriteLayout, 28, &kVsUISprite, &kPsTexturedSprite},
    SlotTable{SHADER_SOLID, kPointLayout, 12, &kVsSolid, &kPsSolid},
};

}  // namespace

// The span views static storage, so it and the stage pointers inside stay valid for the whole run
// and nothing is copied.
std::span<const SlotTable> SlotTables() { return kSlots; }

}  // namespace game::shaders
