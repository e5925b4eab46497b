#include "game/audio/sound_instance.h"

namespace game {

void SoundInstance::ReleaseVoice() {
  if (voice == nullptr) return;
  voice->Stop();
  voice->Release();
  voice = nullptr;
}

}  // namespace game
