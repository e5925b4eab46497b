/*
 * Connects the audio engine to an SDL output device, or to a PassPacer when there is no device.
 * Create picks the driver: on the fixed frame step the pacer, otherwise the device, with the pacer
 * as fallback if Open fails. With a device, SDL calls DeviceCallback on its audio thread, which
 * pulls samples through stream_ and so renders passes. Both drivers render through this object, so
 * the destructor stops them before anything else is torn down.
 */
#include "runtime/audio/sdl/sdl_audio_system.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/kernel/performance_counter.h"
#include "runtime/logging/logging.h"

namespace loom::audio::sdl {

std::unique_ptr<SDLAudioSystem> SDLAudioSystem::Create(system::FunctionDispatcher* dispatcher) {
  // The constructor is private, so make_unique could not reach it.
  std::unique_ptr<SDLAudioSystem> system(new SDLAudioSystem(dispatcher));
  if (kernel::FixedFrameStep()) {
    // No device: its thread would take passes by the wall clock.
    LOOM_LOG_INFO("audio",
                  "Audio output: none on the fixed frame step; {} passes of {} frames at {} Hz "
                  "rendered a presented frame",
                  PassPacer::PassesPerStep(kernel::FrameStepsPerSecond()), kFramesPerPass,
                  kOutputSampleRate);
    system->pacer_ = std::make_unique<PassPacer>(*system, PassPacer::Pacing::kFrameStep);
    // Open never runs on this path, so output_status_ keeps its initial kUnsuccessful.
    return system;
  }
  system->output_status_ = system->Open();
  if (Failed(system->output_status_)) {
    LOOM_LOG_INFO("audio", "Audio output: none; passes paced at {} Hz, {} frames a pass",
                  kOutputSampleRate, kFramesPerPass);
    system->pacer_ = std::make_unique<PassPacer>(*system);
  }
  return system;
}

SDLAudioSystem::SDLAudioSystem(system::FunctionDispatcher* dispatcher) : AudioSystem(dispatcher) {}

SDLAudioSystem::~SDLAudioSystem() {
  pacer_.reset();  // it renders through this object
  // Closing waits for the audio thread, which calls into this object.
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
  }
  // Tested apart from device_, since Open can start the subsystem and then fail to open a device.
  if (subsystem_started_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

Status SDLAudioSystem::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LOOM_LOG_ERROR("audio", "Audio output unavailable ({}); running without sound", SDL_GetError());
    return status::kUnsuccessful;
  }
  subsystem_started_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kOutputSampleRate);
  wanted.format = AUDIO_F32SYS;
  wanted.channels = static_cast<Uint8>(kOutputChannels);
  wanted.samples = static_cast<Uint16>(kFramesPerPass);
  wanted.callback = &SDLAudioSystem::DeviceCallback;
  wanted.userdata = this;
  // No changes allowed: SDL converts to whatever the device really plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &output_spec_, 0);
  if (device_ == 0) {
    LOOM_LOG_ERROR("audio", "Audio output could not be opened ({}); running without sound",
                   SDL_GetError());
    output_spec_ = SDL_AudioSpec{};
    return status::kUnsuccessful;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  LOOM_LOG_INFO("audio", "Audio output: {} at {} Hz, {} channels, {} frames a pass",
                driver != nullptr ? driver : "unknown driver", output_spec_.freq,
                output_spec_.channels, kFramesPerPass);
  // SDL opens a device paused; the callbacks begin with this call, once output_spec_ is filled in.
  SDL_PauseAudioDevice(device_, 0);
  return status::kSuccess;
}

void SDLAudioSystem::DeviceCallback(void* user_data, Uint8* stream, int length) {
  auto* system = static_cast<SDLAudioSystem*>(user_data);
  // A negative length counts as 0, as the cast to size_t would turn it into a huge one.
  const size_t bytes = static_cast<size_t>(std::max(length, 0));
  const size_t samples = bytes / sizeof(float);
  // SDL hands over raw bytes, so samples are built in a float array and copied out. A request of
  // 2048 bytes is 512 samples, one pass of 256 stereo frames; longer requests go round the loop
  // again.
  std::array<float, kSamplesPerPass> chunk;
  for (size_t done = 0; done < samples;) {
    const size_t count = std::min(chunk.size(), samples - done);
    system->stream_.Read(*system, std::span<float>(chunk.data(), count));
    std::memcpy(stream + done * sizeof(float), chunk.data(), count * sizeof(float));
    done += count;
  }
  // A request that ends inside a sample (no device asks for that) gets silence there.
  std::memset(stream + samples * sizeof(float), 0, bytes - samples * sizeof(float));
}

}  // namespace loom::audio::sdl
