#include "game/audio/music_stream.h"

#include "game/foundation/not_built_yet.h"

namespace game {
namespace {
constexpr std::string_view kMusicOwner = "audio";
}  // namespace

MusicStream::MusicStream() {
  voice = nullptr;
  beforeTrackPath = 0;
  trackPath.clear();
  trackFileName.clear();
  thirdString.clear();
  pitch = 0.0f;
  beforeEffectRegistry = 0;
  RegisterAudioEffectTypes(effects);
  Stop();
}

void RegisterAudioEffectTypes(AudioEffectRegistry&) {
  NotBuiltYet(kMusicOwner, "RegisterAudioEffectTypes");
}

void MusicStream::LoadAndPlay() { NotBuiltYet(kMusicOwner, "MusicStream::LoadAndPlay"); }
void MusicStream::Pause() { NotBuiltYet(kMusicOwner, "MusicStream::Pause"); }
void MusicStream::Restart(float) { NotBuiltYet(kMusicOwner, "MusicStream::Restart"); }
void MusicStream::Resume() { NotBuiltYet(kMusicOwner, "MusicStream::Resume"); }
void MusicStream::SetEffectEnabled(bool) {
  NotBuiltYet(kMusicOwner, "MusicStream::SetEffectEnabled");
}
void MusicStream::SetPitch(float) { NotBuiltYet(kMusicOwner, "MusicStream::SetPitch"); }
void MusicStream::SetTrack(std::string_view) { NotBuiltYet(kMusicOwner, "MusicStream::SetTrack"); }
void MusicStream::SetVolume(float) { NotBuiltYet(kMusicOwner, "MusicStream::SetVolume"); }
void MusicStream::Stop() { NotBuiltYet(kMusicOwner, "MusicStream::Stop"); }

int32_t MusicStream::UpdateEffectParams(uint32_t, uint32_t, float) {
  NotBuiltYet(kMusicOwner, "MusicStream::UpdateEffectParams");
  return 0;
}

void StopMusic(MusicStream& stream) { stream.Stop(); }

}  // namespace game
