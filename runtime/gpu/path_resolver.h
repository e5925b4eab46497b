// runtime/gpu/path_resolver.h: how the device's file loaders turn a name the game passes
// ("game:\Media\spark.png") into a host path.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace loom::gpu {

// Empty when the name reaches no file the game may open (no device of its own, or a path that
// leaves its device's root): the load then fails as for a missing file, and no host path is
// ever tried in its place.
using PathResolver = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

}  // namespace loom::gpu
