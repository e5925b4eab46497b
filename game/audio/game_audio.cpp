/*
 * Each of these audio entry points reports its own name to NotBuiltYet under the shared audio
 * label and does nothing with its arguments, so no sound, voice or slot state changes here.
 */
#include "game/audio/game_audio.h"

#include "game/foundation/not_built_yet.h"

namespace game {
namespace {
constexpr std::string_view kAudio = "audio";
}  // namespace

SlotCycler::SlotCycler() { NotBuiltYet(kAudio, "SlotCycler::SlotCycler"); }

void CreateAudioSystem(GameInstance&) { NotBuiltYet(kAudio, "CreateAudioSystem"); }
void CreateSubmixVoices() { NotBuiltYet(kAudio, "CreateSubmixVoices"); }

// Callers have to expect null, which is the only result this gives for any name.
SoundData* LoadSound(std::string_view) {
  NotBuiltYet(kAudio, "LoadSound");
  return nullptr;
}

void StartLoopVoices(LoopVoiceRecord&) { NotBuiltYet(kAudio, "StartLoopVoices"); }
void UpdateLoopVoices(LoopVoiceRecord&, float) { NotBuiltYet(kAudio, "UpdateLoopVoices"); }
void ResetTimePair(LoopVoiceRecord&) { NotBuiltYet(kAudio, "ResetTimePair"); }
void StopAllSounds(int32_t) { NotBuiltYet(kAudio, "StopAllSounds"); }
void UpdateSounds() { NotBuiltYet(kAudio, "UpdateSounds"); }
void UpdateSlotCycler(SlotCycler&) { NotBuiltYet(kAudio, "UpdateSlotCycler"); }

}  // namespace game
