#include "game/audio/sound_instance.h"
#include "game/foundation/not_built_yet.h"

namespace game {

void PlaySound(GameInstance& /*game*/, int32_t /*index*/, bool /*voiceOption*/,
               uint8_t /*followsGame*/, int32_t /*route*/, float /*volume*/) {
  NotBuiltYet("audio", "PlaySound");
}

}  // namespace game
