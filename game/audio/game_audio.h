// game/audio/game_audio.h: the game's audio, as the rest of the game reaches it. The 85 sound
// effects load at start and play by index through sound instances (sound_data.h,
// sound_instance.h); the song streams with its loop region and gives the music clock its time
// (music_stream.h, music_clock.h); the ten sound slots and the five loop voices run beside them
// (sound_slots.h); and the game's own echo, pitch shift and spectrum tap run inside the audio
// engine on the music voice and two submix voices (audio_effects.h). The engine is the runtime's
// (runtime/audio/xaudio.h).
#pragma once

#include "game/audio/audio_effects.h"
#include "game/audio/music_clock.h"
#include "game/audio/music_stream.h"
#include "game/audio/sound_data.h"
#include "game/audio/sound_instance.h"
#include "game/audio/sound_slots.h"
