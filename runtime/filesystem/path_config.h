// runtime/filesystem/path_config.h: the paths a run uses, as one record passed whole: the five
// data roots the console devices map to, then the configuration file.
#pragma once

#include <filesystem>

namespace loom::filesystem {

struct PathConfig {
  std::filesystem::path game_data_root;    // "game:" and "d:"
  std::filesystem::path user_data_root;    // "user:"
  std::filesystem::path update_data_root;  // "update:"
  std::filesystem::path cache_root;        // "cache:"
  std::filesystem::path metadata_root;     // "metadata:"
  std::filesystem::path config_file;       // read by the flag loader; no device
};

}  // namespace loom::filesystem
