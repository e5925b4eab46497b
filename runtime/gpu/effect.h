// runtime/gpu/effect.h: the effects runtime as the renderer uses it: an effect made from a
// compiled image, attached to a device, its parameters and techniques found by name.
//
// The compiled image (all words big-endian): magic "EFX1", the parameter count, the
// technique count, then that many NUL-terminated names, parameters first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/gpu/d3d_constants.h"

namespace loom::gpu {

class D3DDevice;

constexpr uint32_t kEffectMagic = 0x45465831u;  // "EFX1"

class D3DXEffect {
 public:
  D3DDevice* device() const { return device_; }
  void SetDevice(D3DDevice* device) { device_ = device; }
  // Handles are opaque and never 0; 0 means no such name (letter case counts).
  uint32_t FindParameter(std::string_view name) const;
  uint32_t FindTechnique(std::string_view name) const;
  const std::vector<std::string>& parameters() const { return parameters_; }
  const std::vector<std::string>& techniques() const { return techniques_; }

 private:
  friend HResult D3DXCreateEffect(D3DDevice*, const void*, size_t, uint32_t, D3DXEffect**);
  D3DDevice* device_ = nullptr;
  std::vector<std::string> parameters_;
  std::vector<std::string> techniques_;
};

// Checks the image before it reads it; kFail for a damaged one. The caller owns the effect.
HResult D3DXCreateEffect(D3DDevice* device, const void* image, size_t size, uint32_t flags,
                         D3DXEffect** effect);

}  // namespace loom::gpu
