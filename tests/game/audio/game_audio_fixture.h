// The set-up the game audio tests share: synthetic module data, an in-memory file system, a
// fresh engine that the test renders by hand, and the audio globals emptied, with the game
// object as start-up leaves it for sound (no pause fading the sounds).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio/game_audio.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/module_data.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/support/audio_fixtures.h"
#include "tools/common/wave_writer.h"

namespace game::testing {

class GameAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    SetSoundStartValues();
    SoundInstances() = nullptr;
    SoundDataList() = nullptr;
    SubmixVoices() = {};
    Game().soundFadeLevel = 1.0f;
    Session() = SessionSettings{};
  }

  // The game never frees its sounds and instances; a test does, so none outlives it.
  void TearDown() override {
    for (SoundInstance* instance = SoundInstances(); instance != nullptr;) {
      SoundInstance* next = instance->next;
      delete instance;
      instance = next;
    }
    SoundInstances() = nullptr;
    for (SoundData* sound = SoundDataList(); sound != nullptr;) {
      SoundData* next = sound->next;
      delete sound;
      sound = next;
    }
    SoundDataList() = nullptr;
    Game().sounds = {};
    Game().countInVoice = nullptr;
    Game().stateVoice = nullptr;
    for (auto& bins : Game().spectrumBins) bins.reset();
  }

  void AddFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    files_.Add(path, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<float> Render(uint32_t passes) { return engine_.Render(passes); }
  loom::audio::Engine& engine() { return engine_.engine(); }

  MemoryGameFiles files_;
  loom::audio::testing::ScopedEngine engine_;
};

}  // namespace game::testing
