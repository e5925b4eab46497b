// game/audio/sound_route_record.h: one entry of the module's table of routes for sounds sent into
// a submix voice: which channel of the sound goes to which channel of the submix, at what volume.
#pragma once

#include <cstdint>
#include <type_traits>

#include "game/module_data/codec.h"

namespace game {

struct SoundRoute {
  uint8_t inputChannel = 0;
  uint8_t outputChannel = 0;
  uint16_t padding = 0;
  float volume = 0.0f;
};

constexpr auto ConsoleFields(std::type_identity<SoundRoute>) {
  return md::Fields(&SoundRoute::inputChannel, &SoundRoute::outputChannel, &SoundRoute::padding,
                    &SoundRoute::volume);
}

}  // namespace game
