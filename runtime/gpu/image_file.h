// runtime/gpu/image_file.h: PNG and JPEG files decoded to RGBA8 for the texture loader.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "runtime/gpu/backend.h"

namespace loom::gpu {

// Recognises the format by its first bytes, not the name. Nothing on a missing, unreadable
// or damaged file (the reason goes to `error`).
std::optional<Image> ReadImageFile(const std::filesystem::path& path, std::string* error);

}  // namespace loom::gpu
