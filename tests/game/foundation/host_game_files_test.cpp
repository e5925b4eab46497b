/*
 * Opens real files in a temporary folder through game paths and checks which paths reach the disk.
 * It then installs the same object as the game's file source, so that IniFile::Load reads through
 * it.
 */
#include "game/foundation/host_game_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/foundation/ini_file.h"
#include "game/module_data.h"
#include "runtime/filesystem/device_table.h"
#include "tests/support/temp_folder.h"

namespace game {
namespace {

TEST(HostGameFilesTest, OpensGamePathsBelowTheDataFolderOnly) {
  md::LoadSynthetic();
  fwk::test::TempFolder temp;
  const auto root = temp.path() / "data";
  std::filesystem::create_directories(root / "Fireworks");
  // Binary mode keeps each line feed a single byte on Windows too, so the size is 8 + 10 = 18.
  std::ofstream(root / "Fireworks" / "Fountain.ini", std::ios::binary) << "[Small]\nCount = 5\n";
  std::ofstream(temp.path() / "secret.txt") << "outside";
  loom::filesystem::PathConfig roots;
  roots.game_data_root = root;
  loom::filesystem::DeviceTable devices(roots);
  HostGameFiles files(devices);

  // The path differs in case from the names on disk and still has to find the file.
  auto file = files.Open("game:\\fireworks\\FOUNTAIN.INI", FileOpenMode::kRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 18u);
  std::string text(32, '\0');
  uint32_t read = 0;
  EXPECT_TRUE(file->Read(text.data(), 32, &read));
  EXPECT_EQ(read, 18u);

  // This file does exist one level above the root, so the null result comes from the path itself.
  EXPECT_EQ(files.Open("game:\\..\\secret.txt", FileOpenMode::kRead), nullptr);
  EXPECT_EQ(files.Open("game:\\Fireworks", FileOpenMode::kRead), nullptr);  // a folder
  EXPECT_EQ(files.Open("game:\\none.ini", FileOpenMode::kRead), nullptr);
  EXPECT_EQ(files.Open("nodevice.ini", FileOpenMode::kRead), nullptr);

  ASSERT_NE(files.Open("game:\\new.bin", FileOpenMode::kCreateWrite), nullptr);
  EXPECT_TRUE(std::filesystem::exists(root / "new.bin"));

  // The game's loaders read through it once it is installed.
  SetGameFiles(&files);
  IniFile ini;
  EXPECT_TRUE(ini.Load("game:\\Fireworks\\Fountain.ini"));
  ASSERT_NE(ini.GetValue("Small", "Count"), nullptr);
  EXPECT_EQ(*ini.GetValue("Small", "Count"), "5");
  // The source is uninstalled before files, a local object, is destroyed.
  SetGameFiles(nullptr);
}

}  // namespace
}  // namespace game
