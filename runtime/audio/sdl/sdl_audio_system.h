// runtime/audio/sdl: the audio output on SDL2: 48 kHz stereo float, fed in passes of 256 frames
// from the audio system's render pass on SDL's audio thread.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/audio/audio_system.h"
#include "runtime/audio/pass_pacer.h"
#include "runtime/audio/pass_stream.h"

namespace loom::audio::sdl {

class SDLAudioSystem final : public AudioSystem {
 public:
  // Opens the default output and starts it. An output that cannot be opened is logged at error
  // level and leaves a system whose output_status() says why; the game then runs silent, its
  // passes rendered at the output's rate all the same (PassPacer). On the fixed frame step no
  // output is opened: the passes go by presented frames.
  static std::unique_ptr<SDLAudioSystem> Create(system::FunctionDispatcher* dispatcher);
  ~SDLAudioSystem() override;

  Status output_status() const override { return output_status_; }
  // The format SDL opened (zero while the output is not open).
  const SDL_AudioSpec& output_spec() const { return output_spec_; }

 private:
  explicit SDLAudioSystem(system::FunctionDispatcher* dispatcher);
  Status Open();
  static void DeviceCallback(void* user_data, Uint8* stream, int length);

  Status output_status_ = status::kUnsuccessful;
  bool subsystem_started_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec output_spec_{};
  PassStream stream_;                 // SDL's audio thread only
  std::unique_ptr<PassPacer> pacer_;  // only while there is no output
};

}  // namespace loom::audio::sdl
