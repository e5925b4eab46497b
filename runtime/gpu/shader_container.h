// runtime/gpu/shader_container.h: the compiled shader container, read by its header.
// The microcode part of a container made for this device holds no GPU code: its program is
// one 12-byte record naming a host GLSL program (see host_programs.h). The literal area,
// when present, gives the values of the stage's registers 252-255 while the shader is bound.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace loom::gpu {

enum class ShaderStage : uint8_t { kVertex, kPixel };

constexpr uint32_t kContainerMagicVertex = 0x102A1101u;
constexpr uint32_t kContainerMagicPixel = 0x102A1100u;
constexpr uint32_t kHostProgramTag = 0x484F5354u;  // "HOST"
constexpr uint32_t kFirstLiteralRegister = 252;

struct ShaderContainer {
  ShaderStage stage = ShaderStage::kVertex;
  uint32_t hostProgram = 0;
  uint32_t headerSize = 0;
  uint32_t microcodeSize = 0;
  bool hasLiterals = false;
  std::array<float, 16> literals{};  // registers 252..255, four floats each
};

// Checks every size and offset before reading; on failure returns nothing and says why.
std::optional<ShaderContainer> ParseShaderContainer(std::span<const uint8_t> bytes,
                                                    std::string* error = nullptr);

// A container in the console layout whose program names a host program: an empty constant
// table, and a literal block when literals (registers 252..255, 16 floats) are given.
std::vector<uint8_t> BuildHostShaderContainer(ShaderStage stage, uint32_t hostProgram,
                                              const float* literals = nullptr);

}  // namespace loom::gpu
