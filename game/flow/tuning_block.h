// game/flow/tuning_block.h: the flags of the game's tuning block (g_tuningBlock) that the game
// changes as it runs. Their start values come from the module's data; the block's constant
// tuning values are read from the module data directly.
#pragma once

#include <cstdint>

namespace game {

struct TuningBlock {
  uint8_t launcherTimedNotify = 0;  // scene nodes notify their launchers by time
  uint8_t noFailFlag = 0;           // set by the no-fail sessions, cleared by their song stop
  uint8_t laneInputOff = 0;         // songs start without a chart
  uint8_t altViewFlag = 0;          // the frame uses view record 1
  uint8_t stepWhilePaused = 0;      // one effects step of song play while it is held (pause 2)
  uint8_t noSaveFlag2 = 0;          // cleared at song start
  uint8_t waterEnabled = 0;         // the scene pass draws the water while set
};

TuningBlock& Tuning();

// The flags to the module's start values.
void SetTuningBlockFromImage(TuningBlock& block);

}  // namespace game
