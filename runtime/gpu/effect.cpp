/*
 * Builds an effect from a compiled image and looks up its names. Creation parses the header and
 * then the names, parameters first; the two lists it fills are what the lookups search. A handle
 * is made from a name's position, so the lists must keep their order once handles are given out.
 */
#include "runtime/gpu/effect.h"

#include <cstring>

#include "runtime/gpu/device.h"
#include "runtime/memory/endian.h"

namespace loom::gpu {
namespace {

// Keeps the two kinds of handle apart: the third parameter is 3, the third technique 0x80000003.
constexpr uint32_t kTechniqueHandleBit = 0x80000000u;
constexpr uint32_t kMaxEffectNames = 4096;

// The position is counted from 1, which leaves 0 free for "not found". With duplicate names the
// first one wins.
uint32_t FindName(const std::vector<std::string>& names, std::string_view name, uint32_t bits) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      return bits | static_cast<uint32_t>(i + 1);
    }
  }
  return 0;
}

}  // namespace

uint32_t D3DXEffect::FindParameter(std::string_view name) const {
  return FindName(parameters_, name, 0);
}

uint32_t D3DXEffect::FindTechnique(std::string_view name) const {
  return FindName(techniques_, name, kTechniqueHandleBit);
}

HResult D3DXCreateEffect(D3DDevice* device, const void* image, size_t size, uint32_t /*flags*/,
                         D3DXEffect** effect) {
  if (effect == nullptr) {
    return kInvalidCall;
  }
  *effect = nullptr;
  HResult result = kFail;
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (device != nullptr && device->ShouldFail(CallId::kCreateEffect)) {
    result = kOutOfMemory;
  } else if (bytes != nullptr && size >= 12 && memory::ReadBE32(bytes) == kEffectMagic) {
    const uint32_t parameters = memory::ReadBE32(bytes + 4);
    const uint32_t techniques = memory::ReadBE32(bytes + 8);
    // Added in 64 bits, because in 32 bits 0xFFFFFFFF + 2 would wrap to 1 and pass the limit.
    if (uint64_t{parameters} + techniques <= kMaxEffectNames) {
      auto made = std::make_unique<D3DXEffect>();
      size_t at = 12;
      bool ok = true;
      for (uint32_t i = 0; ok && i < parameters + techniques; ++i) {
        // A name must end inside the image; one that runs to the end without a NUL fails the whole
        // effect.
        const void* end = at < size ? std::memchr(bytes + at, 0, size - at) : nullptr;
        if (end == nullptr) {
          ok = false;
          break;
        }
        const size_t length = static_cast<const uint8_t*>(end) - (bytes + at);
        std::string name(reinterpret_cast<const char*>(bytes + at), length);
        (i < parameters ? made->parameters_ : made->techniques_).push_back(std::move(name));
        at += length + 1;
      }
      if (ok) {
        made->device_ = device;
        *effect = made.release();
        result = kOk;
      }
    }
  }
  if (device != nullptr) {
    // Failed calls are recorded too, with a null effect.
    device->Record(CallId::kCreateEffect, {reinterpret_cast<uintptr_t>(*effect), result}, 0,
                   HFailed(result));
  }
  return result;
}

}  // namespace loom::gpu
