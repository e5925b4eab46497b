// game/script/leaderboard_library.h: where the scripts' statistics upload stands between frames.
// The upload runs one step a frame through Leaderboard.UploadStep; only the session becoming
// ready arms it.
#pragma once

#include <cstdint>

namespace game {

enum StatsUploadStep : uint32_t {
  kUploadIdle = 0,
  kUploadWaitSession = 1,
  kUploadWrite = 2,
  kUploadWaitWriter = 3,
  kUploadEnd = 4,
  kUploadWaitEnd = 5,
};

// g_statsUploadStep.
uint32_t& StatsUploadStepValue();

}  // namespace game
