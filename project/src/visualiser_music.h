// project/src/visualiser_music.h: the Visualiser's music player. The console fed the Visualiser
// from its own music player; here the port answers the game's background-music request, lets the
// player pick music files, decodes and plays them through one float stereo 48 kHz voice of the
// audio engine, and hands the game the samples that voice has played, so the spectrum reacts to
// what is heard. It plays only while the Visualiser is active: a popup over it pauses the voice,
// a menu or gameplay screen stops it.
//
// Threads: the game's main thread (hooks, screen changes, sampling), one player thread that
// decodes and feeds the voice, and at most one picker thread. The music mutex guards the track
// list, the ring and its counters and is held only for short copies; the control mutex
// serialises screen changes and picker results, which may restart the player. The player thread
// never takes the control mutex, so joining it under that mutex cannot deadlock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "project/src/music_decoder.h"

namespace fwk::music {

inline constexpr uint32_t kOutputRate = 48000;
inline constexpr uint32_t kBlockFrames = 256;
inline constexpr uint32_t kBlockFloats = 2 * kBlockFrames;
// Eight seconds: the game reads within the last 16 blocks below the played position and the
// voice runs at most five 100 ms buffers ahead of it, so nothing handed out is overwritten.
inline constexpr uint32_t kRingFrames = 384000;
inline constexpr std::string_view kVisualiserScreen = "Ingame\\Hud_Visualiser.lua";

struct ResamplerState {
  double position = 0.0;  // in source frames, relative to the current block
  float previous_left = 0.0f;
  float previous_right = 0.0f;
  bool primed = false;
};

// Appends `frames` frames of `channels` interleaved samples at `rate` to `pending` as 48 kHz
// stereo, by linear interpolation across block boundaries (the state carries the last frame and
// the position). Mono plays on both sides; channels past the second are dropped.
void ResampleLinear(const float* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                    ResamplerState& state, std::vector<float>& pending);

// Where the ring stands, in frames; the counters only grow while the process runs.
struct RingCounters {
  uint64_t written = 0;  // copied into the ring
  uint64_t played = 0;   // played by the voice
  uint64_t read = 0;     // handed to the game
};

// Copies up to `count` blocks of 256 frames that were both stored and heard from the ring
// (kRingFrames stereo frames) into `blocks`, skipping ahead so that at most `count` blocks were
// waiting; returns the number copied.
uint32_t CopyPlayedBlocks(const float* ring, RingCounters& counters, float* blocks, uint32_t count);

// Screens that end the Visualiser: the menus, the options, the profiles and gameplay.
bool IsMenuOrGameplayScreen(std::string_view name);

// Paths sorted by plain comparison of their text, as the player plays them.
void SortTracks(std::vector<std::filesystem::path>& tracks);

// The picker's answer: the chosen files, or nothing when it was cancelled.
using PickResult = std::optional<std::vector<std::filesystem::path>>;

struct PlayerServices {
  std::function<bool()> key_down;     // the X key, held while the window has focus
  std::function<bool()> pad_down;     // a controller's X button on any of pads 0 to 3
  std::function<PickResult()> pick;   // runs on the picker thread
  std::function<void()> cancel_pick;  // ends a pick in progress (from any thread)
};

class Player {
 public:
  explicit Player(PlayerServices services);
  // Stops the player, ends a pick in progress and joins both threads.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The game's background-music request: logs it and keeps the capture (0 when not active).
  void SetCapture(uint32_t address, bool active);
  uint32_t capture_address() const { return capture_.load(std::memory_order_acquire); }
  bool on_visualiser_screen() const { return screen_.load(std::memory_order_acquire); }
  bool visualiser_active() const { return active_.load(std::memory_order_acquire); }
  bool output_running() const { return output_.load(std::memory_order_acquire); }
  bool picker_open() const { return picker_.load(std::memory_order_acquire); }
  // The voice has been stopped for a pause (set by the player thread once it has).
  bool voice_paused() const { return voice_paused_.load(std::memory_order_acquire); }
  RingCounters counters();

  // The screen (or popup) being entered.
  void NoteScreen(std::string_view name);
  // Starts the picker when the Visualiser is active and none is open.
  void OpenPicker();
  // Once a frame: a fresh press of X on the Visualiser screen opens the picker.
  void PollHotkey();
  // Up to `count` blocks of 256 played stereo frames into `blocks`; the number filled.
  uint32_t FillSamples(float* blocks, uint32_t count);

  // Ends a pick in progress; its thread then finishes as after a cancel.
  void EndPick();
  // Replaces the track list and restarts the player on it, as a picker result does.
  void ChooseTracks(std::vector<std::filesystem::path> tracks);
  // Blocks until the player thread has ended (for tests: a list that cannot play ends it).
  void WaitForPlayerEnd();
  // The files of the chosen list found unplayable so far; a new choice starts again from 0.
  uint32_t refused_count() const { return refused_count_.load(std::memory_order_acquire); }

 private:
  class Output;

  void RestartPlayer();  // under control_mutex_
  void StopPlayer();     // under control_mutex_
  void PlayerMain(std::vector<std::filesystem::path> tracks);
  // One track; true when any of its frames reached the voice. A track that cannot be decoded,
  // or that holds no sound, is refused for the rest of the list's life. Only the first pass
  // names the track it plays.
  bool PlayTrack(Output& output, const std::filesystem::path& path, size_t number, bool first_pass);
  bool IsRefused(const std::filesystem::path& path);
  // Reports a track once, at warning level with the reason, and keeps it out of later passes.
  void Refuse(const std::filesystem::path& path, size_t number, const std::string& why);
  // Feeds the voice from pending_; `ending` flushes what is left.
  void PlaybackLoop(Output& output, bool ending);
  void StartPicker();
  void PickerMain();

  PlayerServices services_;
  std::mutex music_mutex_;
  std::mutex control_mutex_;
  std::vector<std::filesystem::path> tracks_;  // music_mutex_
  // The tracks of tracks_ that cannot be played, and whether the list was reported as holding
  // none that can; both cleared by a new choice.
  std::set<std::filesystem::path> refused_;  // music_mutex_
  bool none_playable_reported_ = false;      // music_mutex_
  std::atomic<uint32_t> refused_count_{0};
  // What FFmpeg said of each track of the list, so that a track played again and again says it
  // once. Player thread; cleared by a new choice, with the player stopped.
  std::map<std::filesystem::path, LibraryMessages> library_messages_;
  std::vector<float> ring_;    // music_mutex_
  RingCounters counters_;      // music_mutex_
  uint64_t played_base_ = 0;   // player thread
  std::thread player_;         // control_mutex_
  std::thread picker_thread_;  // main thread
  std::atomic<uint32_t> capture_{0};
  std::atomic<bool> active_{false};
  std::atomic<bool> screen_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> output_{false};
  std::atomic<bool> pause_{false};
  std::atomic<bool> picker_{false};
  bool hotkey_ = false;  // main thread
  std::atomic<bool> samples_logged_{false};
  std::atomic<bool> voice_paused_{false};
  std::vector<float> pending_;  // player thread: resampled frames not yet submitted
  std::mutex end_mutex_;
  std::condition_variable end_signal_;
};

// The player the game's hooks reach; installed at title start-up.
void InstallMusicHooks(PlayerServices services);
// Stops the player and removes the hooks.
void RemoveMusicHooks();
// Ends a pick in progress at window close, so no dialog outlives the game.
void EndMusicPicker();

// The hooks as the game calls them (no-ops while nothing is installed).
bool OverrideBackgroundMusic(uint32_t capture, uint32_t unused, uint32_t enable);
uint32_t GetMusicCaptureAddress();
bool IsOnVisualiserScreen();
bool IsVisualiserActive();
uint32_t RefusedMusicCount();
void OpenMusicPicker();
void PollMusicPickerHotkey();
uint32_t FillVisualiserSamples(float* blocks, uint32_t count);
void NoteScreen(std::string_view name);

}  // namespace fwk::music
