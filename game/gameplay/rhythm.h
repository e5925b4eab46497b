// game/gameplay/rhythm.h: the rhythm gameplay services the game flow calls: the four pads, the
// play timeline of the loaded chart, the chart loader, the scoring reset and the Visualiser's
// rich presence.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "game/gameplay/pads.h"

namespace game {

class GameInstance;
class SceneList;
struct SessionSettings;

// The clock and lists of the current play.
class PlayTimeline {
 public:
  // Deletes every one-shot callback and empties their list.
  void DeleteCallbacks();
  // One frame of play at the in-loop music time (seconds): the callbacks, the lane masks
  // cleared, the meter cost of unmatched presses, the cue countdown. Nothing while not active.
  void Step(float loopTime);
  // Arms the chart events again for a new pass through the loop, at the music time.
  void RearmEvents(float time);

  uint8_t active = 0;  // the timeline steps only while set
  SceneList* sceneList = nullptr;
  std::array<uint32_t, 2> laneMasks{};  // lane bits 1, 2, 4, 8 per player
  std::array<uint32_t, 2> pressMasks{};
  float at32 = 0.0f;
  // Seconds until the report sound of a shells-with-flash firework; armed by its builder.
  float reportCountdown = 0.0f;
};


// Re-reads the timing offset, empties the scene list (creating it when missing), resets the
// clock history, the countdown and the player words.
void ResetPlayTimeline(PlayTimeline& timeline);
// Runs the timed cues once at the time, then deletes them.
void ResetTimedCues(PlayTimeline& timeline, float time);
// Loads the chart and its side files into chart events; a file that cannot be read is a damaged
// disc.
void LoadChart(PlayTimeline& timeline, std::string_view chartPath);

// The music pitch exponent for a playback-rate ratio (the wind-down's falling pitch).
float ComputeMusicPitch(float ratio);

// The per-player scoring fields for the player count.
void ResetPlayerScoring(SessionSettings& settings);

// In the Visualiser: the presence of the signed-in players, once the music has run a while.
void UpdateRichPresence(GameInstance& game);

}  // namespace game
