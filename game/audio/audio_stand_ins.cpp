/*
 * Answers every song statistic query with 0 after reporting the call to NotBuiltYet.
 */
#include "game/foundation/not_built_yet.h"
#include "game/online/song_catalogue.h"

namespace game {

uint16_t Song::GetStatByDifficulty(std::string_view, int32_t, int32_t, int32_t, uint8_t) {
  NotBuiltYet("audio", "Song::GetStatByDifficulty");
  return 0;
}

}  // namespace game
