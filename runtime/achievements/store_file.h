// runtime/achievements: replacing the store file without ever leaving it torn: the text goes to
// "<file>.tmp" beside it and is renamed over the old file once it is complete.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace loom::system {

// On failure the old file is untouched, the temporary file is gone and `problem` says why.
bool WriteStoreFile(const std::filesystem::path& file, std::string_view text, std::string& problem);

}  // namespace loom::system
