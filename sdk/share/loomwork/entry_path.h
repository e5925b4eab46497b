// sdk/share/loomwork: where the game module named by a console path lies on the host, for the
// check made before the runtime loads it.
#pragma once

#include <filesystem>
#include <string_view>

namespace loom {

// Drops a leading "game:\" or, failing that, the drive prefix "d:\" (both exactly as written:
// an upper-case "D:\" stays), turns "\" into "/" and joins the rest to the game data root. A path
// of two characters or fewer names nothing below the root. The runtime's own loading goes through
// its device table; this only says which host file the framework checks.
std::filesystem::path ResolveEntryHostPath(std::string_view entry_path,
                                           const std::filesystem::path& game_data_root);

}  // namespace loom
