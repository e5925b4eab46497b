// tests/game/online/catalogue_fixture.h: what the song catalogue's loaders need in a test: the
// synthetic module data, a current kernel state, a recording device whose texture loader finds
// one small picture for every group, definition texts built from the module's names, and a
// catalogue emptied again (its records freed) at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "runtime/gpu/device.h"
#include "runtime/kernel/kernel_state.h"
#include "tests/support/temp_folder.h"
#include "tools/common/text_files.h"

namespace game::testing {

// A definition file, section by section; keys are module names and a key can be left out.
class DefinitionText {
 public:
  // The same `without` goes to each Key call, so a test leaves one line out by naming its key.
  // View keys count up from 200, so the third gets 202.
  DefinitionText& Group(int32_t id, std::string_view without = {}) {
    const auto& md = md::Data();
    Section(md.kGroupSectionName);
    Key(md.kIdKey, std::to_string(id), without);
    Key(md.kGroupTitleKey, "IDS_GROUP_" + std::to_string(id), without);
    for (size_t k = 0; k < md.kGroupViewKeys.size(); ++k) {
      Key(md.kGroupViewKeys[k], std::to_string(200 + k), without);
    }
    Key(md.kGroupValue1Key, "1.5", without);
    Key(md.kGroupValue2Key, "2.5", without);
    return *this;
  }
  // The id is text and written as given, so it need not be a number. View keys count up from 300;
  // the triple gets 0.5, 1.5 and so on by place.
  DefinitionText& Song(std::string_view section, std::string id, std::string base,
                       std::string_view without = {}) {
    const auto& md = md::Data();
    Section(section);
    Key(md.kIdKey, id, without);
    Key(md.kSongBaseNameKey, base, without);
    Key(md.kSongTitleKey, "IDS_" + base, without);
    for (size_t k = 0; k < md.kSongViewKeys.size(); ++k) {
      Key(md.kSongViewKeys[k], std::to_string(300 + k), without);
    }
    for (size_t k = 0; k < md.kSongTripleKeys.size(); ++k) {
      Key(md.kSongTripleKeys[k], std::to_string(k) + ".5", without);
    }
    return *this;
  }
  // An empty songName or slot leaves its line out altogether, where Group and Song leave a key out
  // through `without`. The file goes under the same key as a song's base name.
  DefinitionText& Set(std::string_view section, int32_t id, std::string file, std::string songName,
                      std::string slot) {
    const auto& md = md::Data();
    Section(section);
    Key(md.kIdKey, std::to_string(id));
    Key(md.kSongBaseNameKey, file);
    if (!songName.empty()) Key(md.kSetSongNameKey, songName);
    if (!slot.empty()) Key(md.kSetSlotKey, slot);
    return *this;
  }
  DefinitionText& Section(std::string_view name) {
    text_ += "[" + std::string(name) + "]\n";
    return *this;
  }
  // The line is dropped when the key equals `without` exactly.
  DefinitionText& Key(std::string_view key, std::string_view value, std::string_view without = {}) {
    if (key != without) text_ += std::string(key) + " = " + std::string(value) + "\n";
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class CatalogueFixture : public ::testing::Test {
 protected:
  CatalogueFixture() {
    // The module data comes first: the path callback below and DefinitionText both read it through
    // md::Data().
    md::LoadSynthetic();
    kernel_.MakeCurrent();
    // Two by two pixels of four bytes each make the 16 bytes.
    const std::vector<uint8_t> png = tools::PngFileBytes(2, 2, std::vector<uint8_t>(16, 0x80));
    picture_ = temp_.WriteFile("picture.png", std::string(png.begin(), png.end()));
    loom::gpu::DeviceConfig config;
    // Each lookup is counted, also one that finds nothing. The callback holds `this`, so the
    // device must not outlive the fixture.
    config.resolvePath = [this](std::string_view name) -> std::optional<std::filesystem::path> {
      ++picture_loads_;
      return name.ends_with(md::Data().kGroupPictureFile) ? std::optional(picture_) : std::nullopt;
    };
    device_ = std::make_unique<loom::gpu::D3DDevice>(std::move(config));
    Display().device = device_.get();
  }
  ~CatalogueFixture() override {
    // The catalogue is shared, so groups left in it would reach the next test. The loop removes
    // whichever group stands first, by its id, until no first one is left.
    SongCatalogue& catalogue = Catalogue();
    while (SongGroup* group = catalogue.GetGroup(0)) catalogue.RemoveGroup(group->id);
    // Members are destroyed after this body, so the shared pointer is cleared while the device
    // still exists.
    Display().device = nullptr;
  }

  std::vector<int32_t> GroupIds() const {
    std::vector<int32_t> ids;
    Catalogue().groups.ForEach([&](const SongGroup* g) { ids.push_back(g->id); });
    return ids;
  }

  fwk::test::TempFolder temp_;
  std::filesystem::path picture_;
  int picture_loads_ = 0;
  loom::kernel::KernelState kernel_;
  // Declared last and so destroyed first, while the kernel state, the picture's path and its
  // folder are still there.
  std::unique_ptr<loom::gpu::D3DDevice> device_;
};

}  // namespace game::testing
