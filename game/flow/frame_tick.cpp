/*
 * Runs one game frame under the catalogue lock. A tick waits for the fireworks coordinator, queues
 * the view and song time for it, then updates input, sprites, sound, scripts and sign-in state. It
 * next stores a scene snapshot, runs the current mode's update and the scene update, and last
 * polls the statistics and finishes any profile job. Sprites are ordered by a radix sort on their
 * keys.
 */
#include "game/flow/frame_tick.h"

#include <cstring>

#include "game/fireworks/effect_objects.h"
#include "game/fireworks/effect_ring.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/frame_sync.h"
#include "game/flow/game_instance.h"
#include "game/flow/game_mode.h"
#include "game/flow/session_settings.h"
#include "game/flow/tuning_block.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "game/online/song_catalogue.h"
#include "game/render/effect_targets.h"
#include "game/render/render_state.h"
#include "game/script/ui_system.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

SceneFrame g_sceneFrame;

// EFFECT_CMD_FRAME: the current view's world matrix as stored, then the song time.
struct FrameCommand {
  Matrix world;
  float songTime;
};
// The command enters the ring as raw bytes, so it must have no padding: 16 matrix floats and one
// more make 64 + 4 = 68.
static_assert(sizeof(FrameCommand) == 68);

// Does nothing until a load or save is flagged and the job has finished. The flags choose the
// messages, so they are cleared only after both tests; the script call then runs with them down.
void CompleteProfileJob(GameInstance& game) {
  FlowNeighbours& n = Neighbours();
  ProfileStatus& status = ProfileJobState();
  const bool pending = status.loadStarted.load() != 0 || status.saveStarted.load() != 0;
  if (!pending || game.initJob.state() != BackgroundJob::kFinished) return;
  const auto& md = md::Data();
  const float result = static_cast<float>(status.result);
  // The job has ended: what it loaded becomes the live block here, between two frames, before
  // the screens hear of it.
  for (PlayerRecord& record : PlayerRecords()) TakeLoadedProfile(record);
  if (status.loadStarted.load() != 0) n.PostScreenMessage(md.kLoadFinishedMessage, result, 0.0f);
  if (status.saveStarted.load() != 0) n.PostScreenMessage(md.kSaveFinishedMessage, result, 0.0f);
  status.loadStarted.store(0);
  status.saveStarted.store(0);
  n.CallScriptGlobal(0);
  game.initJob.Poll();
}

}  // namespace

SceneFrame& CurrentSceneFrame() { return g_sceneFrame; }

SceneFrame BuildSceneFrame(const GameInstance& game) {
  const auto& md = md::Data();
  const SessionSettings& session = Session();
  const RenderState& render = RenderStateRecord();
  SceneFrame frame;
  // Index 1 picks record 1 and any other value record 0, so the array access stays in range.
  frame.view = game.viewRecords[game.currentViewIndex == 1 ? 1 : 0].view;
  frame.projection = game.projectionMatrix;
  frame.viewProjection = game.viewProjectionMatrix;
  frame.musicTime = game.songTime;
  // Without a timeline the lane masks keep the values a new SceneFrame has.
  if (game.playTimeline) {
    frame.laneMasks[0] = game.playTimeline->laneMasks[0];
    frame.laneMasks[1] = game.playTimeline->laneMasks[1];
  }
  frame.clockValue = PlayClock().latest;
  frame.playerCount = session.playerCount;
  frame.onePlayerVariant = session.onePlayerVariant;
  for (int k = 0; k < 2; ++k) {
    frame.promptStyles[k] = static_cast<int32_t>(PlayerRecords()[k].save.promptLabelMode);
  }
  frame.activePlayer = ProfileJobState().activePlayer;
  frame.widescreen = render.widescreen != 0;
  frame.aspect = render.aspect;
  frame.startupSize = game.screenScale;
  frame.flightLinear = md.flightLinear != 0;
  frame.flightScreenHeight = md.flightScreenHeight != 0;
  frame.launcherTimedNotify = Tuning().launcherTimedNotify != 0;
  frame.labelScale = md.tuningBlock_kLabelScale;
  frame.labelScaleStyle1 = md.tuningBlock_kLabelScaleStyle1;
  return frame;
}

namespace {

void RunFrameTick(GameInstance& game) {
  namespace kernel = loom::kernel;
  const auto& md = md::Data();
  FlowNeighbours& n = Neighbours();
  FrameSyncEventTable& events = FrameSyncEvents();

  FireworkRadius() = FireworkRadius() * md.kFlashDecay;
  kernel::WaitForSingleObject(events[kFrameDoneEvent].get(), kernel::kInfinite);
  // The view chosen by the previous tick; a full ring drops the frame's command.
  FrameCommand command{game.viewRecords[game.currentViewIndex == 1 ? 1 : 0].world, game.songTime};
  n.RingBufferPush(game.effectRing, kEffectCmdFrame, &command, sizeof(command));
  // Set after the push, so the coordinator wakes with the command in place. It is set even when
  // the ring was full; otherwise the coordinator would stay blocked and the next tick's wait would
  // not return.
  kernel::SetEvent(events[kCommandsQueuedEvent].get());

  n.UpdatePads(game.pads);
  n.StepTimedSystem(*game.timedSystem, game.songTime);
  SortTimedSystemElements(*game.timedSystem, game.timedSystem->elements);
  n.UpdateSounds();
  n.UIFrame();

  NotificationEvents notices{};
  n.PollNotifications(notices);
  UISystem& ui = UI();
  if (notices.usersChanged != 0) ui.signInChangePending = 1;
  if (notices.inputDevicesChanged != 0) ui.padCheckPending = 1;
  if (notices.usersChanged == 0) {
    for (int i = 0; i < kUserCount; ++i) {
      UserRecord& user = game.userRecords[static_cast<size_t>(i)];
      if (user.signInState == 0) continue;
      const uint32_t before = user.signInState;
      n.UpdateActiveUser(user);
      // One bit per user: a change for user 2 sets 1u << 2, which is 4.
      if (user.signInState != before) ui.changedUserMask |= 1u << i;
    }
  }
  // The ring command was built above, so a new view reaches the fireworks one tick later than the
  // scene frame below.
  game.currentViewIndex = Tuning().altViewFlag != 0 ? 1 : 0;
  n.UpdateSlotCycler(*game.slotCycler);

  CurrentSceneFrame() = BuildSceneFrame(game);
  const SessionSettings& session = Session();
  switch (session.gameMode) {
    case kGameModeSongPlay:
      n.GameUpdate(game);
      break;
    case kGameModeVisualiser:
      n.VisualiserUpdate(game);
      if (session.visualiserPresence != 0) n.UpdateRichPresence(game);
      break;
    default:
      break;  // the front end lives in the scripts
  }
  n.UpdateScene();

  if (game.songStatsReader) n.PollSongStats(*game.songStatsReader);
  if (game.statsSession) n.UpdateStatsSession(*game.statsSession);
  if (game.statsWriter) {
    // A write that failed is dropped: the next result writes again.
    uint8_t failed = 0;
    n.PollStatsWriter(*game.statsWriter, &failed);
  }
  CompleteProfileJob(game);
}

}  // namespace

int32_t GameFrameTick(GameInstance& game) {
  // The song-pack refresh on the job thread moves groups in and out under this lock, so nothing
  // the tick reads from the catalogue changes under it.
  loom::kernel::CriticalSection& catalogue = CatalogueLock();
  // Held across the wait for the coordinator too, so the coordinator must not need this lock to
  // finish its step.
  catalogue.Enter();
  RunFrameTick(game);
  catalogue.Leave();
  return 0;
}

// Sorts by ascending key, one byte per pass from the lowest, and keeps equal keys in order. Each
// pass swaps the two arrays, so pointers into the elements taken before the call may be stale.
void SortTimedSystemElements(TimedSystem& system, SpriteArray& elements) {
  const int32_t n = elements.count;
  if (n <= 0) return;
  auto& counters = system.sortCounters;
  for (auto& table : counters) table.fill(0);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t key = elements.data[i].sortKey;
    // Reordering does not change byte counts, so one read serves all four passes. Key 0x00010203
    // counts under 3, 2, 1 and 0 in tables 0 to 3.
    for (int p = 0; p < 4; ++p) ++counters[static_cast<size_t>(p)][(key >> (8 * p)) & 0xFFu];
  }
  SpriteArray& scratch = system.sortScratch;
  if (scratch.count < n) scratch.Reserve(n, 0);
  // Without room for every element the elements stay as they are.
  if (scratch.capacity < n) return;
  scratch.count = n;
  auto& destinations = system.sortDestinations;
  for (int p = 0; p < 4; ++p) {
    const auto& table = counters[static_cast<size_t>(p)];
    const uint32_t shift = 8u * static_cast<uint32_t>(p);
    const uint32_t first = (elements.data[0].sortKey >> shift) & 0xFFu;
    // When all elements share this byte, the pass would copy them in the same order, so it is
    // skipped.
    if (table[first] == static_cast<uint32_t>(n)) continue;
    destinations[0] = scratch.data;
    for (size_t j = 1; j < destinations.size(); ++j) {
      // Counts 2, 0, 3 for bytes 0 to 2 give starts 0, 2, 2, and byte 3 starts at 5.
      destinations[j] = destinations[j - 1] + table[j - 1];
    }
    for (int32_t i = 0; i < n; ++i) {
      const TimedSprite& element = elements.data[i];
      // A reference, so the increment moves the bucket's own write position. Walking forward keeps
      // ties in order, which the later passes rely on.
      TimedSprite*& destination = destinations[(element.sortKey >> shift) & 0xFFu];
      std::memcpy(destination, &element, sizeof(TimedSprite));
      ++destination;
    }
    SwapArrays(elements, scratch);
  }
}

}  // namespace game
