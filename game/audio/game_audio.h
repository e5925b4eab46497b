// game/audio/game_audio.h: the game audio services the game flow calls: the audio engine and the
// 85 sound effects, the sound instances' per-frame update, the ten rotating sound slots and the
// looping ambience voices.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace game {

class GameInstance;
struct SoundInstance;

inline constexpr int kSoundCount = 85;

// One loaded sound effect (its wave data and format); played by index through SoundInstance.
struct SoundData {};

// The ambience voices and their tuning, kept in the game object. Filled by the pad tuning's
// set-up at construction; its voices are started once at start-up.
struct LoopVoiceRecord {
  std::array<float, 3> at0{};
  float effectLevel = 0.0f;         // the music effect's level in song play
  std::array<float, 2> timePair{};  // the two time floats of ResetTimePair
};

// The ten rotating sound slots.
struct SlotCycler {
  SlotCycler();
};

// The game's audio system object and the audio engine behind it.
void CreateAudioSystem(GameInstance& game);
// The 48 kHz submix voice with the game's effect chain; a voice that cannot be made is a
// damaged disc.
void CreateSubmixVoices();
// A new sound loaded from the named file; a file that cannot be read is a damaged disc.
SoundData* LoadSound(std::string_view name);

void StartLoopVoices(LoopVoiceRecord& record);
void UpdateLoopVoices(LoopVoiceRecord& record, float time);
// Both time floats of the record to the module's start constant.
void ResetTimePair(LoopVoiceRecord& record);

// Releases the voices of every sound instance, or with onlyFlagged 1 only of those marked for
// it.
void StopAllSounds(int32_t onlyFlagged);
// Once per frame: every playing instance, finished voices, the submix effect parameters.
void UpdateSounds();
// Once per frame in every mode: the cycler's timer and the slots' fades.
void UpdateSlotCycler(SlotCycler& cycler);

}  // namespace game
