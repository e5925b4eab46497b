// runtime/xex/sha1.h: the SHA-1 digest, as the module format's block chain uses it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace loom::xex {

using Sha1Digest = std::array<uint8_t, 20>;

// False only when the crypto library cannot compute a digest at all.
bool Sha1(std::span<const uint8_t> data, Sha1Digest& digest);

}  // namespace loom::xex
