/*
 * Plays a chosen list of music files through one voice and gives the game back the samples that
 * voice has already played. The player thread decodes a block, resamples it onto pending_, then
 * moves it in submit-sized pieces into both the ring and the voice; the voice's position, carried
 * into counters_.played, limits how far FillSamples may read. Screen changes and picker results
 * steer that thread through stop_ and pause_, and replace it by stopping, joining and starting a
 * new one. The hook functions at the end forward to the single g_player, which is created before
 * the hooks are set and destroyed after they are cleared.
 */
#include "project/src/visualiser_music.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "game/port/port_services.h"
#include "project/src/music_decoder.h"
#include "runtime/audio/xaudio.h"
#include "runtime/logging/logging.h"

namespace fwk::music {
namespace {

namespace xa = loom::audio;

constexpr uint32_t kSubmitFloats = 9600;  // 100 ms of stereo at 48 kHz
constexpr uint32_t kSubmitBuffers = 6;
constexpr uint32_t kMaxQueuedBuffers = 5;
constexpr auto kQueueFullSleep = std::chrono::milliseconds(5);
constexpr auto kPausedSleep = std::chrono::milliseconds(20);

std::unique_ptr<Player> g_player;

}  // namespace

void ResampleLinear(const float* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                    ResamplerState& state, std::vector<float>& pending) {
  if (frames == 0 || channels == 0 || rate == 0 || samples == nullptr) return;
  const uint32_t right = channels >= 2 ? 1 : 0;
  const auto left_of = [&](int64_t i) { return samples[static_cast<size_t>(i) * channels]; };
  const auto right_of = [&](int64_t i) {
    return samples[static_cast<size_t>(i) * channels + right];
  };
  // A fresh state has no last frame yet, so the block's own first frame stands in for it.
  if (!state.primed) {
    state.previous_left = left_of(0);
    state.previous_right = right_of(0);
    state.primed = true;
  }
  // Positions count source frames from the start of this block, and what is left over carries into
  // the next. At 44100 Hz the step is 0.91875: a 4-frame block gives output at 0, 0.91875, 1.8375
  // and 2.75625, stops at 3.675 and keeps 3.675 - 4 = -0.325. The next block then starts between
  // the remembered frame and its own frame 0, with t = 0.675.
  const double d = frames;
  const double step = static_cast<double>(rate) / kOutputRate;
  double p = state.position;
  const auto last = static_cast<int64_t>(frames) - 1;
  // A position past the last frame needs a neighbour from the next block, so the loop stops there.
  // The small margin still lets through a position exactly on the last frame: at 48000 Hz a
  // 4-frame block gives 0, 1, 2 and 3 and leaves the position at 0. Without it the final frame of
  // a track would never come out.
  while (p < d - 1.0 + 1e-9) {
    const auto i = static_cast<int64_t>(std::floor(p));
    const auto t = static_cast<float>(p - static_cast<double>(i));
    float l0 = 0.0f;
    float r0 = 0.0f;
    if (i < 0) {
      l0 = state.previous_left;
      r0 = state.previous_right;
    } else {
      l0 = left_of(i);
      r0 = right_of(i);
    }
    // The last frame has no successor in this block, so it is held instead of reading past the
    // end.
    const float l1 = i + 1 <= last ? left_of(i + 1) : l0;
    const float r1 = i + 1 <= last ? right_of(i + 1) : r0;
    pending.push_back(l0 + (l1 - l0) * t);
    pending.push_back(r0 + (r1 - r0) * t);
    p += step;
  }
  state.previous_left = left_of(last);
  state.previous_right = right_of(last);
  state.position = p - d;
}

uint32_t CopyPlayedBlocks(const float* ring, RingCounters& counters, float* blocks,
                          uint32_t count) {
  // The smaller of the two counters bounds the read, so a frame must be both in the ring and
  // played before it is handed out.
  const uint64_t available = std::min(counters.written, counters.played);
  const uint64_t wanted = uint64_t{count} * kBlockFrames;
  // A reader that fell behind loses the oldest frames. With count 4, 1024 frames are wanted; if
  // 10000 are available and 2000 read, reading resumes at 8976.
  if (available > counters.read + wanted) counters.read = available - wanted;
  // Whole blocks only: 700 waiting frames give 2 blocks, and the other 188 stay for a later call.
  // The comparison comes first because the unsigned subtraction would wrap if read were ahead.
  const uint32_t filled = counters.read >= available
                              ? 0
                              : static_cast<uint32_t>(std::min<uint64_t>(
                                    count, (available - counters.read) / kBlockFrames));
  // The blocks lie side by side, as the frames do in the ring: one copy up to the ring's end and
  // one from its start, rather than one or two for every block.
  if (filled == 0) return 0;
  const uint32_t frames = filled * kBlockFrames;
  const auto at = static_cast<uint32_t>(counters.read % kRingFrames);
  // At ring position 383800, a request for 512 frames takes 200 up to the ring's end and the other
  // 312 from its start.
  const uint32_t first = std::min(frames, kRingFrames - at);
  std::memcpy(blocks, ring + size_t{at} * 2, size_t{first} * 2 * sizeof(float));
  if (first < frames) {
    std::memcpy(blocks + size_t{first} * 2, ring, size_t{frames - first} * 2 * sizeof(float));
  }
  counters.read += frames;
  return filled;
}

// Folders match by prefix, but the gameplay HUDs are compared whole, because the Visualiser's own
// screen name also begins with "Ingame\Hud" and must not count as one that ends it.
bool IsMenuOrGameplayScreen(std::string_view name) {
  for (const std::string_view prefix : {"Main\\", "Options\\", "Profile\\", "Ingame\\GetReady"}) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return name == "Ingame\\Hud.lua" || name == "Ingame\\Hud_2p.lua" ||
         name == "Ingame\\Hud_Casual.lua";
}

// The comparison is by character code, not by number or language: "10.mp3" comes before "2.mp3",
// and "B" before "a".
void SortTracks(std::vector<std::filesystem::path>& tracks) {
  std::sort(tracks.begin(), tracks.end(),
            [](const std::filesystem::path& a, const std::filesystem::path& b) {
              return a.native() < b.native();
            });
}

// The engine voice the player feeds: float stereo at 48 kHz to the master, with six rotating
// submit buffers of which at most five are queued, so the one being filled is never playing.
class Player::Output {
 public:
  // A null voice_ is the only sign of failure, whether creating or starting went wrong. The caller
  // must check ready() before using the other methods, as they pass voice_ on unchecked.
  Output() {
    xa::XAudioSourceVoiceInit init;
    init.format = xa::kXAudioFormatFloat;
    init.channelCount = 2;
    init.streams[0].sampleRate = kOutputRate;
    if (xa::XAudioCreateSourceVoice(&init, &voice_) != xa::kXAudioOk) voice_ = nullptr;
    if (voice_ != nullptr && xa::XAudioSourceVoice_Start(voice_, 0) != xa::kXAudioOk) {
      xa::XAudioVoice_Release(voice_);
      voice_ = nullptr;
    }
    // Sized once and never resized, so the pointers given to the voice in Submit stay valid while
    // their buffers are queued.
    for (auto& buffer : buffers_) buffer.resize(kSubmitFloats);
  }
  // The voice is released here, before the members are destroyed, so buffers_ outlives it.
  ~Output() {
    if (voice_ == nullptr) return;
    xa::XAudioSourceVoice_StopAndFlush(voice_);
    xa::XAudioVoice_Release(voice_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool ready() const { return voice_ != nullptr; }
  bool paused() const { return paused_; }
  void SetPaused(bool paused) {
    // PlaybackLoop calls this on every round; only a change reaches the voice.
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
      xa::XAudioSourceVoice_Stop(voice_, 0);
    } else {
      xa::XAudioSourceVoice_Start(voice_, 0);
    }
  }
  uint32_t queued() const {
    xa::XAudioVoiceState state;
    xa::XAudioVoice_GetState(voice_, &state);
    return state.buffersQueued;
  }
  // The voice counts in 32 bits; the player's counters run for the whole process.
  uint64_t played() {
    xa::XAudioSourceVoicePosition position;
    if (xa::XAudioSourceVoice_GetPosition(voice_, &position) == xa::kXAudioOk) {
      // Unsigned 32-bit subtraction survives a wrap of the voice's counter: from 4294967290 to 10
      // it adds 16. If the position cannot be read, the last total stands.
      played_ += static_cast<uint32_t>(position.samplesPlayed - last_position_);
      last_position_ = position.samplesPlayed;
    }
    return played_;
  }
  std::vector<float>& next_buffer() { return buffers_[next_]; }
  // Sends the buffer that next_buffer() returned, so the caller fills that one first. Only this
  // call moves on to the next, which makes the rotation follow the submit order.
  void Submit(uint32_t floats) {
    xa::XAudioBuffer buffer;
    buffer.data = reinterpret_cast<const uint8_t*>(buffers_[next_].data());
    buffer.size = floats * static_cast<uint32_t>(sizeof(float));
    xa::XAudioSourceVoice_SubmitBuffer(voice_, &buffer, 0);
    next_ = (next_ + 1) % kSubmitBuffers;
  }

 private:
  xa::XAudioVoice* voice_ = nullptr;
  bool paused_ = false;
  uint32_t last_position_ = 0;
  uint64_t played_ = 0;
  std::array<std::vector<float>, kSubmitBuffers> buffers_;
  uint32_t next_ = 0;
};

Player::Player(PlayerServices services)
    : services_(std::move(services)), ring_(size_t{kRingFrames} * 2, 0.0f) {}

Player::~Player() {
  // The pick first: its result would otherwise start a player after the stop.
  EndPick();
  // Joined before control_mutex_ is taken: a picker with a result needs that mutex in
  // ChooseTracks, so joining while holding it would deadlock.
  if (picker_thread_.joinable()) picker_thread_.join();
  std::lock_guard control(control_mutex_);
  active_.store(false);
  StopPlayer();
}

void Player::EndPick() {
  if (picker_.load() && services_.cancel_pick) services_.cancel_pick();
}

void Player::SetCapture(uint32_t address, bool active) {
  LOOM_LOG_INFO("core", "FWK: Visualiser capture {:08X} {}", address, active);
  capture_.store(active ? address : 0, std::memory_order_release);
}

void Player::NoteScreen(std::string_view name) {
  const bool visualiser = name == kVisualiserScreen;
  if (visualiser || active_.load()) {
    LOOM_LOG_INFO("core", "FWK: Visualiser screen change: {}", name);
  }
  // Stored before any restart below, because RestartPlayer starts the new player paused unless
  // screen_ is set.
  screen_.store(visualiser);
  std::lock_guard control(control_mutex_);
  if (visualiser) {
    // Only the first entry starts a player. Coming back from a popup finds active_ already set and
    // just lifts the pause, so the track goes on from where it was.
    if (!active_.exchange(true)) RestartPlayer();
    pause_.store(false);
  } else if (active_.load()) {
    if (IsMenuOrGameplayScreen(name)) {
      active_.store(false);
      StopPlayer();
    } else {
      // Any other screen counts as a popup: the player thread stays alive and waits.
      pause_.store(true);
    }
  }
}

void Player::StopPlayer() {
  // The decoding and feeding loops poll stop_, so the join lasts until the thread next looks at
  // it; a decoder call in progress finishes first.
  stop_.store(true);
  if (player_.joinable()) player_.join();
  output_.store(false);
}

void Player::RestartPlayer() {
  StopPlayer();
  std::vector<std::filesystem::path> tracks;
  {
    std::lock_guard lock(music_mutex_);
    tracks = tracks_;
  }
  // A list chosen while the Visualiser is inactive is only stored; the next entry to its screen
  // starts it.
  if (tracks.empty() || !active_.load()) return;
  // Cleared only now that the old thread is joined, and before the new one starts, which would
  // otherwise end at once.
  stop_.store(false);
  pause_.store(!screen_.load());
  // Set before the thread exists, so that a WaitForPlayerEnd right after this call does wait for
  // it.
  output_.store(true);
  samples_logged_.store(false);
  player_ =
      std::thread([this, tracks = std::move(tracks)]() mutable { PlayerMain(std::move(tracks)); });
}

void Player::ChooseTracks(std::vector<std::filesystem::path> tracks) {
  SortTracks(tracks);
  LOOM_LOG_INFO("core", "FWK: Visualiser music chosen: {} file(s)", tracks.size());
  std::lock_guard control(control_mutex_);
  // The old list's player ends first, so none of its refusals counts against the new list.
  StopPlayer();
  {
    std::lock_guard lock(music_mutex_);
    tracks_ = std::move(tracks);
    refused_.clear();
    none_playable_reported_ = false;
    refused_count_.store(0, std::memory_order_release);
  }
  library_messages_.clear();
  RestartPlayer();
}

RingCounters Player::counters() {
  std::lock_guard lock(music_mutex_);
  return counters_;
}

void Player::WaitForPlayerEnd() {
  std::unique_lock lock(end_mutex_);
  end_signal_.wait(lock, [this] { return !output_.load(); });
}

void Player::PlayerMain(std::vector<std::filesystem::path> tracks) {
  {
    // The inner scope destroys the voice before output_ turns false below, so whoever waits for
    // the end finds it already released.
    Output output;
    if (!output.ready()) {
      LOOM_LOG_ERROR("core", "FWK: Visualiser music output could not start");
    } else {
      {
        std::lock_guard lock(music_mutex_);
        // A new voice counts from 0 while the ring's counters run on, so its positions are offset
        // by played_base_. If the last player stopped with 96000 written and 90000 played, all
        // counters start at 96000, and 4800 frames from the new voice make 100800.
        counters_.played = counters_.read = counters_.written;
        played_base_ = counters_.written;
      }
      // Every pass over the list must play something: files that all fail (or went away since
      // the last pass) end the player instead of being retried for ever. A refused file is
      // reported once and left out of later passes, so a long run of a list that holds some
      // writes no more lines than its first pass.
      bool first_pass = true;
      while (!stop_.load()) {
        bool any_played = false;
        for (size_t i = 0; i < tracks.size() && !stop_.load(); ++i) {
          if (IsRefused(tracks[i])) continue;
          // PlayTrack stands on the left of the || so that it runs for each track; the other way
          // round, one success would skip the rest of the list.
          any_played = PlayTrack(output, tracks[i], i + 1, first_pass) || any_played;
        }
        first_pass = false;
        if (!any_played) break;
      }
      bool report = false;
      if (!stop_.load()) {
        std::lock_guard lock(music_mutex_);
        const bool none_playable = std::all_of(
            tracks.begin(), tracks.end(), [this](const auto& t) { return refused_.count(t) != 0; });
        // The flag belongs to the list and not to this thread, so entering the Visualiser again
        // with the same files does not repeat the warning.
        report = none_playable && !std::exchange(none_playable_reported_, true);
      }
      if (report) {
        LOOM_LOG_WARN("core",
                      "FWK: Visualiser has no playable music: none of the {} chosen file(s) can "
                      "be played",
                      tracks.size());
      }
    }
  }
  // A stopped track may leave frames here, which would otherwise sound at the start of the next
  // player's first track.
  pending_.clear();
  voice_paused_.store(false);
  {
    // Changed under the mutex so that the store cannot fall between a waiter's check of output_
    // and its sleep, which would lose the wake-up.
    std::lock_guard lock(end_mutex_);
    output_.store(false);
  }
  end_signal_.notify_all();
}

bool Player::IsRefused(const std::filesystem::path& path) {
  std::lock_guard lock(music_mutex_);
  return refused_.count(path) != 0;
}

void Player::Refuse(const std::filesystem::path& path, size_t number, const std::string& why) {
  {
    std::lock_guard lock(music_mutex_);
    // Only the first insertion goes on, so a file that is listed twice is counted and logged once.
    if (!refused_.insert(path).second) return;
  }
  refused_count_.fetch_add(1, std::memory_order_acq_rel);
  LOOM_LOG_WARN("core", "FWK: Visualiser could not decode track {} ({}): {}", number, path.string(),
                why);
}

bool Player::PlayTrack(Output& output, const std::filesystem::path& path, size_t number,
                       bool first_pass) {
  std::string why;
  // Later passes get the entry made in the first one. References into a std::map stay valid while
  // other tracks are added.
  LibraryMessages& messages = library_messages_.try_emplace(path, path.string()).first->second;
  std::unique_ptr<TrackDecoder> decoder = TrackDecoder::OpenFile(path, &why, &messages);
  if (!decoder) {
    Refuse(path, number, why.empty() ? "not a music file it can read" : why);
    return false;
  }
  if (first_pass) {
    LOOM_LOG_INFO("core", "FWK: Visualiser playing track {} ({} Hz, {} ch)", number,
                  decoder->sample_rate(), decoder->channels());
  }
  // Fresh for each track, so nothing is interpolated between the end of one file and the start of
  // the next.
  ResamplerState state;
  std::vector<float> samples;
  bool played = false;
  while (!stop_.load() && decoder->Next(samples)) {
    if (samples.empty()) continue;
    const auto frames = static_cast<uint32_t>(samples.size() / decoder->channels());
    ResampleLinear(samples.data(), frames, decoder->channels(), decoder->sample_rate(), state,
                   pending_);
    played = played || frames > 0;
    PlaybackLoop(output, false);
  }
  PlaybackLoop(output, true);
  // A track cut off by a stop before its first sound is not at fault and stays playable.
  if (!played && !stop_.load()) Refuse(path, number, "it holds no sound");
  return played;
}

// Also paces the decoding: it returns to PlayTrack only when pending_ holds less than a full
// buffer, or is empty if `ending`, and otherwise waits for room in the queue. Blocks of 1152
// frames at 48 kHz add 2304 floats each, so the fifth brings 11520: one buffer of 9600 goes out
// and 1920 stay.
void Player::PlaybackLoop(Output& output, bool ending) {
  while (!stop_.load()) {
    const bool pause = pause_.load();
    output.SetPaused(pause);
    voice_paused_.store(pause);
    // Waiting here holds up decoding as well, while stop_ is still checked after every sleep.
    if (pause) {
      std::this_thread::sleep_for(kPausedSleep);
      continue;
    }
    {
      const uint64_t played = played_base_ + output.played();
      std::lock_guard lock(music_mutex_);
      counters_.played = played;
    }
    if ((pending_.size() < kSubmitFloats && !ending) || pending_.empty()) return;
    if (output.queued() >= kMaxQueuedBuffers) {
      std::this_thread::sleep_for(kQueueFullSleep);
      continue;
    }
    std::vector<float>& buffer = output.next_buffer();
    // Rounded down to whole stereo frames. A lone leftover float gives 0 and is dropped below, as
    // it would otherwise keep an ending loop running for ever.
    const auto floats =
        static_cast<uint32_t>(std::min<size_t>(kSubmitFloats, pending_.size() & ~size_t{1}));
    if (floats == 0) {
      pending_.clear();
      return;
    }
    std::memcpy(buffer.data(), pending_.data(), floats * sizeof(float));
    pending_.erase(pending_.begin(), pending_.begin() + floats);
    {
      // The ring gets the frames before the voice does, so whatever the voice reports as played
      // has already been stored.
      std::lock_guard lock(music_mutex_);
      const uint32_t frames = floats / 2;
      for (uint32_t copied = 0; copied < frames;) {
        const auto at = static_cast<uint32_t>((counters_.written + copied) % kRingFrames);
        // A run ends at the ring's edge, so a piece that crosses it is copied in two rounds.
        const uint32_t run = std::min(frames - copied, kRingFrames - at);
        std::memcpy(ring_.data() + size_t{at} * 2, buffer.data() + size_t{copied} * 2,
                    size_t{run} * 2 * sizeof(float));
        copied += run;
      }
      counters_.written += frames;
    }
    output.Submit(floats);
  }
}

uint32_t Player::FillSamples(float* blocks, uint32_t count) {
  uint32_t filled = 0;
  {
    std::lock_guard lock(music_mutex_);
    // Without a running player nothing is handed out, even if played frames remain in the ring.
    if (!output_.load()) return 0;
    filled = CopyPlayedBlocks(ring_.data(), counters_, blocks, count);
  }
  if (filled > 0 && !samples_logged_.exchange(true)) {
    LOOM_LOG_INFO("core", "FWK: Visualiser samples reached the game");
  }
  return filled;
}

// Needs only an active Visualiser, so it also works under a popup; the hotkey requires the
// Visualiser screen itself.
void Player::OpenPicker() {
  if (!active_.load()) return;
  StartPicker();
}

void Player::PollHotkey() {
  if (!screen_.load()) {
    hotkey_ = false;
    return;
  }
  const bool pressed =
      (services_.key_down && services_.key_down()) || (services_.pad_down && services_.pad_down());
  if (!pressed) {
    hotkey_ = false;
    return;
  }
  if (hotkey_) return;
  // Marks this press as used, even if a picker is already open: holding the button opens one
  // picker, and the next needs a release first.
  hotkey_ = true;
  StartPicker();
}

void Player::StartPicker() {
  // The exchange tests and claims the flag in one step, so two requests cannot both start a
  // thread.
  if (picker_.exchange(true)) return;
  // The previous pick has cleared the flag and is at its end.
  if (picker_thread_.joinable()) picker_thread_.join();
  // Assigning to a std::thread that is still joinable terminates the process, hence the join above
  // even for a finished pick.
  picker_thread_ = std::thread([this] { PickerMain(); });
}

void Player::PickerMain() {
  PickResult result = services_.pick ? services_.pick() : std::nullopt;
  // A cancelled pick leaves the current list playing, whereas an empty choice replaces it and ends
  // the music.
  if (result) ChooseTracks(std::move(*result));
  // Cleared last, so no new picker can open while this result is still restarting the player.
  picker_.store(false);
}

void InstallMusicHooks(PlayerServices services) {
  RemoveMusicHooks();
  // From the title's start, not only from the first music file: the game's XMA decoding uses
  // FFmpeg too.
  RouteLibraryLog();
  g_player = std::make_unique<Player>(std::move(services));
  game::SetMusicPlayerHooks({&OverrideBackgroundMusic, &NoteScreen, &PollMusicPickerHotkey,
                             &GetMusicCaptureAddress, &IsOnVisualiserScreen,
                             &FillVisualiserSamples});
  game::SetVisualiserPlayerHooks({&IsVisualiserActive, &OpenMusicPicker, &RefusedMusicCount});
}

void RemoveMusicHooks() {
  game::SetVisualiserPlayerHooks({});
  game::SetMusicPlayerHooks({});
  // May block for a while, as the destructor joins the picker and player threads.
  g_player.reset();
}

void EndMusicPicker() {
  if (g_player) g_player->EndPick();
}

bool OverrideBackgroundMusic(uint32_t capture, uint32_t /*unused*/, uint32_t enable) {
  if (!g_player) return false;
  g_player->SetCapture(capture, capture != 0 && enable != 0);
  // Answers true for a request that turns the capture off, too; false means only that no player is
  // installed.
  return true;
}

uint32_t GetMusicCaptureAddress() { return g_player ? g_player->capture_address() : 0; }
bool IsOnVisualiserScreen() { return g_player && g_player->on_visualiser_screen(); }
bool IsVisualiserActive() { return g_player && g_player->visualiser_active(); }
uint32_t RefusedMusicCount() { return g_player ? g_player->refused_count() : 0; }

void OpenMusicPicker() {
  if (g_player) g_player->OpenPicker();
}

void PollMusicPickerHotkey() {
  if (g_player) g_player->PollHotkey();
}

uint32_t FillVisualiserSamples(float* blocks, uint32_t count) {
  return g_player ? g_player->FillSamples(blocks, count) : 0;
}

void NoteScreen(std::string_view name) {
  if (g_player) g_player->NoteScreen(name);
}

}  // namespace fwk::music
