// game/gameplay/play_timeline.h: the per-frame driver of a song in play. The timeline owns the
// chart events of the loaded chart (in the order the loader made them) and the scene list of
// the shells in flight, carries the lane and press masks that lane input fills each frame, keeps
// the clock history the judgement compares presses against, and plays one delayed cue that
// alternates between two sounds. Re-arming sets the events up for a pass through the music.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace game {

class ChartEvent;
class SceneList;

class PlayTimeline {
 public:
  PlayTimeline();
  ~PlayTimeline();
  PlayTimeline(const PlayTimeline&) = delete;
  PlayTimeline& operator=(const PlayTimeline&) = delete;

  // One frame of play at the in-loop music time (seconds), nothing while not active: the clock
  // history moves, every event updates at the offset-corrected time, the lane masks clear, the
  // players pay for presses that hit nothing, the delayed cue counts down.
  void Step(float loopTime);
  // Deletes every chart event and empties the chain; the scene list stays.
  void DeleteCallbacks();
  // Decides for every event whether it plays in the coming pass from the music time on, and
  // puts the clock history at that time; the cue stops and the shell serials start again.
  void RearmEvents(float time);
  // RearmEvents, then the scene list emptied: play from the music time.
  void Restart(float time);
  // Appends at the end of the chain.
  void AppendEvent(std::unique_ptr<ChartEvent> event);
  // The scene list the first reset makes, when none is set; it lives as long as the timeline.
  void EnsureSceneList();

  uint8_t active = 0;  // the timeline steps only while set
  int32_t at4 = 0;
  SceneList* sceneList = nullptr;                   // the shells' scene nodes
  std::vector<std::unique_ptr<ChartEvent>> events;  // the chain, in creation order
  std::array<uint32_t, 2> laneMasks{};              // lane bits 1, 2, 4, 8 per player
  std::array<uint32_t, 2> pressMasks{};             // this frame's lane bits no shell took
  float cueCountdown = 0.0f;                        // seconds; 0.0 is idle
  int32_t cueToggle = 0;                            // which of the two cue sounds plays next

 private:
  std::unique_ptr<SceneList> owned_scene_list_;
};

// The offset-corrected music time of the last three steps.
struct TimelineClock {
  float latest = 0.0f;          // g_timelineClock
  float previous = 0.0f;        // g_timelineClockPrev
  float beforePrevious = 0.0f;  // g_timelineClockPrev2
};

TimelineClock& PlayClock();
int32_t& ShellCounter();               // g_shellCounter: the serial of the next shell
int32_t& ChartEventSerial();           // g_chartEventSerial
PlayTimeline*& CurrentPlayTimeline();  // g_playTimeline: the timeline being loaded and played

// Clears the timeline for a new chart or the Visualiser: the timing offset re-read, the events
// deleted, the scene list made or emptied, the clock history, serials, countdown and press masks
// to zero. The active byte, the lane masks and the toggle stay.
void ResetPlayTimeline(PlayTimeline& timeline);

}  // namespace game
