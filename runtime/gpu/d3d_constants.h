// runtime/gpu/d3d_constants.h: the numbers the game passes to the console's Direct3D device.
// Codes are the console's own where the game relies on them (formats, primitive types,
// compare functions, blend factors, clear and resolve flags); the rest follow the same scheme.
#pragma once

#include <cstdint>

namespace loom::gpu {

// Results of device and loader calls (HRESULT-style; values with the top bit set fail).
using HResult = uint32_t;
constexpr HResult kOk = 0;
constexpr HResult kFail = 0x80004005u;
constexpr HResult kOutOfMemory = 0x8007000Eu;
constexpr HResult kFileNotFound = 0x80070002u;
constexpr HResult kInvalidCall = 0x8876086Cu;
constexpr bool HFailed(HResult r) { return (r & 0x80000000u) != 0; }

// Primitive types of the draw calls.
enum PrimitiveType : uint32_t {
  kPointList = 1,
  kLineList = 2,
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6,
  kQuadList = 13,
};

// Resource types of D3DDevice_CreateTexture.
constexpr uint32_t kResourceTypeTexture = 3;
constexpr uint32_t kResourceTypeVolumeTexture = 17;
constexpr uint32_t kResourceTypeArrayTexture = 20;  // the history textures ask for it: a 2D texture
constexpr uint32_t kResourceTypeCubeTexture = 18;
// The widest and tallest surface or texture the device makes.
constexpr uint32_t kMaxTextureSide = 8192;

// Presentation intervals: refreshes each swap waits for (0 is the default, one).
constexpr uint32_t kPresentIntervalDefault = 0;
constexpr uint32_t kPresentIntervalOne = 1;
constexpr uint32_t kPresentIntervalFour = 4;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

// Multisample types of a surface: 0 none, 1 two samples, 2 four samples.
constexpr uint32_t SampleCount(uint32_t multiSample) {
  return multiSample == 1 ? 2u : multiSample == 2 ? 4u : 1u;
}

// Format words used by the game. Bits 0-5 name the texel layout, bits 6-7 the byte swap
// applied when the texels are read from memory, bit 8 marks a tiled layout.
constexpr uint32_t kFormatARGB8 = 0x18280106u;         // colour targets and resolve textures
constexpr uint32_t kFormatARGB8Swapped = 0x18280186u;  // stencil views, loader textures
constexpr uint32_t kFormatARGB8Linear = 0x18280086u;   // the noise volume
constexpr uint32_t kFormatD24S8 = 0x2D200196u;         // depth surfaces and depth resolves
constexpr uint32_t kFormatABGR16Linear = 0x1A20005Au;  // history textures, big-endian channels
constexpr uint32_t kFormatDXT3 = 0x1A200153u;
constexpr uint32_t kFormatDXT5 = 0x1A200154u;

// Index formats.
constexpr uint32_t kIndex16 = 4;
constexpr uint32_t kIndex32 = 6;

// Clear flags.
constexpr uint32_t kClearTarget = 0xF;  // one bit per colour target
constexpr uint32_t kClearZBuffer = 0x10;
constexpr uint32_t kClearStencil = 0x20;

// Resolve flags: bits 0-2 the source, bits 4-6 the sample, then the clears after the copy.
constexpr uint32_t kResolveSourceMask = 0x7;
constexpr uint32_t kResolveSourceDepthStencil = 4;
constexpr uint32_t kResolveSampleShift = 4;
constexpr uint32_t kResolveSampleMask = 0x70;
constexpr uint32_t kResolveClearColour = 0x100;
constexpr uint32_t kResolveClearDepthStencil = 0x200;

// Compare functions (depth, stencil, alpha test).
enum CompareFunc : uint32_t {
  kCmpNever = 0,
  kCmpLess = 1,
  kCmpEqual = 2,
  kCmpLessEqual = 3,
  kCmpGreater = 4,
  kCmpNotEqual = 5,
  kCmpGreaterEqual = 6,
  kCmpAlways = 7,
};

// Stencil operations.
enum StencilOp : uint32_t {
  kStencilKeep = 0,
  kStencilZero = 1,
  kStencilReplace = 2,
  kStencilIncrSat = 3,
  kStencilDecrSat = 4,
  kStencilInvert = 5,
  kStencilIncr = 6,
  kStencilDecr = 7,
};

// Cull modes (which winding on screen is dropped) and fill modes.
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kCullClockwise = 2;
constexpr uint32_t kCullCounterClockwise = 6;
constexpr uint32_t kFillSolid = 0;
constexpr uint32_t kFillWireframe = 0x25;

// Blend factors and operations, as fields of the blend-control word and as the values of
// the SrcBlend, DestBlend and BlendOp render states.
enum BlendFactor : uint32_t {
  kBlendZero = 0,
  kBlendOne = 1,
  kBlendSrcColour = 4,
  kBlendInvSrcColour = 5,
  kBlendSrcAlpha = 6,
  kBlendInvSrcAlpha = 7,
  kBlendDestColour = 8,
  kBlendInvDestColour = 9,
  kBlendDestAlpha = 10,
  kBlendInvDestAlpha = 11,
  kBlendSrcAlphaSat = 16,
};
enum BlendOp : uint32_t {
  kBlendOpAdd = 0,
  kBlendOpSubtract = 1,
  kBlendOpMin = 2,
  kBlendOpMax = 3,
  kBlendOpRevSubtract = 4,
};

// The blend-control word of a render target, field by field: colour source bits 0-4,
// operation 5-7, destination 8-12; alpha source 16-20, operation 21-23, destination 24-28. The
// bits between the fields travel along untouched in `otherBits`.
struct BlendControl {
  static constexpr uint32_t kFactorMask = 0x1F;
  static constexpr uint32_t kOpMask = 7;
  static constexpr uint32_t kFieldBits = 0x1FFF1FFFu;

  BlendFactor colourSrc = kBlendOne;
  BlendOp colourOp = kBlendOpAdd;
  BlendFactor colourDest = kBlendZero;
  BlendFactor alphaSrc = kBlendOne;
  BlendOp alphaOp = kBlendOpAdd;
  BlendFactor alphaDest = kBlendZero;
  uint32_t otherBits = 0;

  static constexpr BlendControl FromWord(uint32_t word) {
    return {static_cast<BlendFactor>(word & kFactorMask),
            static_cast<BlendOp>((word >> 5) & kOpMask),
            static_cast<BlendFactor>((word >> 8) & kFactorMask),
            static_cast<BlendFactor>((word >> 16) & kFactorMask),
            static_cast<BlendOp>((word >> 21) & kOpMask),
            static_cast<BlendFactor>((word >> 24) & kFactorMask),
            word & ~kFieldBits};
  }
  // Each field keeps its own bits only: a value wider than its field loses the rest.
  constexpr uint32_t Word() const {
    return (colourSrc & kFactorMask) | (colourOp & kOpMask) << 5 | (colourDest & kFactorMask) << 8 |
           (alphaSrc & kFactorMask) << 16 | (alphaOp & kOpMask) << 21 |
           (alphaDest & kFactorMask) << 24 | (otherBits & ~kFieldBits);
  }
  friend constexpr bool operator==(const BlendControl&, const BlendControl&) = default;
};

constexpr uint32_t kBlendWordOpaque = BlendControl{}.Word();
constexpr uint32_t kBlendWordAdditive =
    BlendControl{kBlendOne, kBlendOpAdd, kBlendOne, kBlendOne, kBlendOpAdd, kBlendOne}.Word();
constexpr uint32_t kBlendWordAlpha = BlendControl{kBlendSrcAlpha, kBlendOpAdd, kBlendInvSrcAlpha,
                                                  kBlendSrcAlpha, kBlendOpAdd, kBlendInvSrcAlpha}
                                         .Word();
static_assert(kBlendWordOpaque == 0x00010001u && kBlendWordAdditive == 0x01010101u &&
              kBlendWordAlpha == 0x07060706u);

// Texture filters and address modes.
constexpr uint32_t kFilterPoint = 0;
constexpr uint32_t kFilterLinear = 1;
constexpr uint32_t kFilterAnisotropic = 4;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressMirror = 1;
constexpr uint32_t kAddressClamp = 2;
constexpr uint32_t kAddressBorder = 3;

// Samplers: 0-15 belong to the pixel stage, 16-19 to the vertex stage.
constexpr uint32_t kPixelSamplerCount = 16;
constexpr uint32_t kVertexSamplerBase = 16;
constexpr uint32_t kSamplerCount = 20;

constexpr uint32_t kConstantRegisterCount = 256;

}  // namespace loom::gpu
