// tests/support/set_aside_names.h: a folder where a damaged file has nowhere left to be set
// aside.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/filesystem/atomic_file.h"

namespace fwk::test {

// Takes every name `file` could be set aside under, so that setting it aside fails.
inline void TakeEverySetAsideName(const std::filesystem::path& file) {
  for (int number = 1; number <= loom::filesystem::kMaxSetAsideNumber; ++number) {
    std::ofstream(file.string() + ".bad" + (number == 1 ? std::string() : std::to_string(number)));
  }
}

}  // namespace fwk::test
