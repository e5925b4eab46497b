// runtime/gpu/image_file.h: PNG and JPEG files decoded to RGBA8 for the texture loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/gpu/backend.h"

namespace loom::gpu {

// Recognises the format by its first bytes, not the name. Nothing on a missing, unreadable
// or damaged file (the reason goes to `error`).
std::optional<Image> ReadImageFile(const std::filesystem::path& path, std::string* error);

// An RGBA8 picture (rows top first, no padding) as the bytes of a PNG file; empty, with the reason
// in `error` when given, for a picture whose size and pixels disagree.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                               std::string* error = nullptr);

// Writes an RGBA8 picture (rows top first, no padding) as a PNG file, replacing the file at once
// or not at all. False, with the reason in `error` when given, for a picture whose size and
// pixels disagree or a file that cannot be written.
bool WritePngFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  std::span<const uint8_t> rgba, std::string* error = nullptr);

}  // namespace loom::gpu
