/*
 * Drives the chart's events frame by frame and decides which of them take part in a pass through
 * the music. A chart starts with ResetPlayTimeline, events are then appended and re-armed for a
 * start time, and Step feeds them the corrected time while the timeline is active. The clock
 * history, both serial counters and the current timeline pointer are file-wide, so every
 * PlayTimeline object shares them.
 */
#include "game/gameplay/play_timeline.h"

#include <cmath>

#include "game/flow/session_settings.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/chart_events.h"
#include "game/gameplay/gameplay_services.h"
#include "game/gameplay/timing_offset_hooks.h"
#include "game/module_data.h"

namespace game {
namespace {

constexpr int32_t kFirstCueSound = 25;

TimelineClock g_timelineClock;
int32_t g_shellCounter = 0;
int32_t g_chartEventSerial = 0;
PlayTimeline* g_playTimeline = nullptr;

// Latency correction of the section boundary: the clock offset, less the pitch-scaled
// correction where the music clock subtracts it.
float SectionLatency() {
  const auto& md = md::Data();
  const SessionSettings& session = Session();
  float c = md.clockTuning_offset;
  if (session.twoPlayerVariant == 0 || session.onePlayerVariant == 1) {
    // The correction grows with the playback rate: with offset 0.10, correction 0.04, base 2 and
    // exponent 1, the result is 0.10 - 0.08 = 0.02.
    c = static_cast<float>(static_cast<double>(md.clockTuning_offset) -
                           static_cast<double>(md.clockTuning_correction) *
                               std::pow(md.kPitchBase, session.musicPitchExponent));
  }
  return c;
}

// Whether an event plays in the speed-up pass (its launched byte is already set).
bool PlaysInPass(const ChartEvent& event, float boundary) {
  const SessionSettings& session = Session();
  const int32_t pass = session.loopPass;
  const int32_t limit = session.variantArg;
  const bool firstSection = event.section == 0;
  bool play = false;
  // Pass 1 takes section 0 events before the boundary and other events from it onwards. With a
  // boundary of 30, a section 0 event at 20 plays, and a later-section event plays at 40 but not
  // at 20.
  if (pass == 1 && firstSection == (event.launchTime < boundary)) play = true;
  // The last pass swaps the sides: section 0 events after the boundary, the others up to and
  // including it.
  if (pass == limit && firstSection == (event.launchTime > boundary)) play = true;
  // Passes in between play every event outside section 0; a limit of 0 means there is no last
  // pass.
  if (pass >= 2 && (pass < limit || limit == 0) && !firstSection) play = true;
  return play;
}

}  // namespace

// Defined here because the owning pointers need the complete ChartEvent and SceneList types, which
// the header only declares.
PlayTimeline::PlayTimeline() = default;
PlayTimeline::~PlayTimeline() = default;

void PlayTimeline::EnsureSceneList() {
  // A list set from outside is kept and stays owned by whoever set it.
  if (sceneList != nullptr) return;
  owned_scene_list_ = std::make_unique<SceneList>();
  sceneList = owned_scene_list_.get();
}

void PlayTimeline::AppendEvent(std::unique_ptr<ChartEvent> event) {
  events.push_back(std::move(event));
}

void PlayTimeline::DeleteCallbacks() { events.clear(); }

void PlayTimeline::Step(float loopTime) {
  GameplayServices& services = Services();
  const float tc = ApplyTimingOffsetHook(loopTime);
  const uint8_t section = services.HasMusicReachedTime() != 0 ? 1 : 0;
  if (active == 0) return;

  TimelineClock& clock = g_timelineClock;
  clock.beforePrevious = clock.previous;
  clock.previous = clock.latest;
  const float dt = tc - clock.latest;

  // During these updates the clock's latest and previous entries both still hold the last step's
  // time; the new time reaches events as the argument. The masks are cleared only afterwards, so
  // events can still read them.
  for (const auto& event : events) event->Update(section, tc);
  laneMasks = {};
  clock.latest = tc;

  SessionSettings& session = Session();
  for (int32_t p = 0; p < kSessionPlayerCount; ++p) {
    // One call per player per frame, however many lane bits are left over.
    if (pressMasks[static_cast<size_t>(p)] != 0) GetPlayerState(session, p).OnLanePress();
  }
  pressMasks = {};

  // A NaN countdown counts as armed, and a NaN step leaves it armed.
  if (cueCountdown != 0.0f) {
    cueCountdown = cueCountdown - dt;
    if (!(cueCountdown > 0.0f)) {
      const float volume = ActiveSoundVolume() * md::Data().tuningBlock_cueVolumeFactor;
      services.PlaySound(kFirstCueSound + cueToggle, false, 1, 1, volume);
      cueCountdown = 0.0f;
      cueToggle = 1 - cueToggle;
    }
  }
  services.TickEffectCountdowns();
}

void PlayTimeline::RearmEvents(float time) {
  GameplayServices& services = Services();
  const SessionSettings& session = Session();
  const float latency = SectionLatency();
  for (const auto& event : events) {
    if (event->alwaysRearm != 0) {
      event->Rearm();
    } else if (session.flagB == 0) {
      // An event exactly at the start time is re-armed, not skipped.
      if (event->launchTime < time) {
        event->launched = 1;
      } else {
        event->Rearm();
      }
    } else {
      // Marked as launched first, so an event that fails either test below stays out of this pass.
      // loopPass must be up to date before this runs.
      event->launched = 1;
      if (time > event->launchTime) continue;
      // The boundary is the middle of the loop plus latency: a start of 10, a length of 60 and a
      // latency of 0.02 give 40.02.
      const float boundary =
          services.MusicLoopStartSeconds() + 0.5f * services.MusicLoopLengthSeconds() + latency;
      if (PlaysInPass(*event, boundary)) event->Rearm();
    }
  }
  const float corrected = ApplyTimingOffsetHook(time);
  // Filling all three entries keeps the jump out of the history, so the next step's dt is measured
  // from the new time.
  g_timelineClock = TimelineClock{corrected, corrected, corrected};
  cueCountdown = 0.0f;
  g_shellCounter = 0;
}

void PlayTimeline::Restart(float time) {
  RearmEvents(time);
  if (sceneList != nullptr) sceneList->DeleteAll();
}

TimelineClock& PlayClock() { return g_timelineClock; }
int32_t& ShellCounter() { return g_shellCounter; }
int32_t& ChartEventSerial() { return g_chartEventSerial; }
PlayTimeline*& CurrentPlayTimeline() { return g_playTimeline; }

void ResetPlayTimeline(PlayTimeline& timeline) {
  ReloadTimingOffsetHook();
  timeline.DeleteCallbacks();
  // Must come before DeleteAll, because a new timeline has no scene list yet.
  timeline.EnsureSceneList();
  timeline.sceneList->DeleteAll();
  g_timelineClock = TimelineClock{};
  g_chartEventSerial = 0;
  g_shellCounter = 0;
  timeline.cueCountdown = 0.0f;
  timeline.pressMasks = {};
}

}  // namespace game
