// runtime/xex/pe_image.h: the PE headers at the start of a module image, read for its sections.
// Internal to the loader.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/xex/xex_header.h"
#include "runtime/xex/xex_module.h"

namespace loom::xex {

// Reads the section table of `image` (laid out as it lies in memory at `loadAddress`) and checks
// that every section lies inside the image and that none overlaps another.
Status ParsePeSections(std::span<const uint8_t> image, uint32_t loadAddress,
                       std::vector<Section>& sections, XexError& error);

}  // namespace loom::xex
