// The game files the static initialisers read, and a fixture that has run them. Each preset
// file sets its first tier's first value to 100 + its number; the colour table is 16 rows of
// 5 colours.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/foundation/firework_preset.h"
#include "game/module_data.h"
#include "game/static_init.h"
#include "runtime/kernel/kernel_state.h"
#include "tests/game/foundation/memory_game_files.h"

namespace game::testing {

// Needs the module data loaded: the file names and keys come from it.
inline void AddStartupFiles(MemoryGameFiles& files) {
  const auto& md = md::Data();
  for (int k = 0; k < kFireworkPresetCount; ++k) {
    files.Add(std::string(FireworkPresetFileName(k)), "[" + md.kPresetSectionNames[0] + "]\n" +
                                                          md.kPresetKeys[0] + " = " +
                                                          std::to_string(100 + k) + "\n");
  }
  files.Add(md.kColourTableFile, std::string(16 * 5 * 3, '\x7F'));
}

// Synthetic module data, a current kernel state for the exit table and the start-up files;
// StartGame runs the static initialisers, so a test can change globals before it does.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    kernel_.MakeCurrent();
    AddStartupFiles(files_);
  }
  void StartGame() { RunStaticInitialisers(); }

  loom::kernel::KernelState kernel_;
  MemoryGameFiles files_;
};

}  // namespace game::testing
