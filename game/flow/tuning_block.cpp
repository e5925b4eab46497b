/*
 * Holds the program's single tuning block and hands it out by reference, so a flag changed through
 * Tuning() is seen by later readers.
 */
#include "game/flow/tuning_block.h"

#include "game/module_data.h"

namespace game {
namespace {
TuningBlock g_tuningBlock;
}  // namespace

TuningBlock& Tuning() { return g_tuningBlock; }

// Covers each flag of the struct; a new flag needs its line here, or it keeps its previous value.
void SetTuningBlockFromImage(TuningBlock& block) {
  const auto& md = md::Data();
  block.launcherTimedNotify = md.tuningBlock_launcherTimedNotify;
  block.noFailFlag = md.tuningBlock_noFailFlag;
  block.laneInputOff = md.tuningBlock_laneInputOff;
  block.altViewFlag = md.tuningBlock_altViewFlag;
  block.stepWhilePaused = md.tuningBlock_stepWhilePaused;
  block.noSaveFlag2 = md.tuningBlock_noSaveFlag2;
  block.waterEnabled = md.tuningBlock_waterEnabled;
}

}  // namespace game
