/*
 * Fills an achievement's title and description from the game's string table and keeps each pair it
 * has read in a cache shared under one mutex. The table is consulted only for a pair not yet held,
 * and only if the interface's lock is free at that moment, so a caller that gets false can ask
 * again later.
 */
#include "project/src/achievement_names.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "game/port/text_ids.h"
#include "game/ui/string_table.h"
#include "game/ui/wide_text.h"

namespace fwk {
namespace {

using Texts = std::pair<std::string, std::string>;

struct NameCache {
  std::mutex lock;
  std::array<std::optional<Texts>, game::text_ids::kAchievementIds.size()> texts;
};

NameCache& Cache() {
  static NameCache* const cache = new NameCache;  // named from game threads to the end
  return *cache;
}

// The achievement's name and line from the string table, or nothing while they cannot be read.
std::optional<Texts> ReadTexts(int32_t nameId) {
  loom::kernel::CriticalSection& table = game::UICriticalSection();
  if (!table.TryEnter()) return std::nullopt;
  std::optional<Texts> texts;
  const std::u16string_view name = game::Strings().Get(nameId);
  if (!name.empty()) {
    texts = Texts{game::NarrowUtf8(std::u16string(name)),
                  game::NarrowUtf8(std::u16string(game::Strings().Get(nameId + 1)))};
  }
  table.Leave();
  return texts;
}

}  // namespace

bool NameAchievementFromGameTexts(loom::ui::AchievementInfo& info) {
  const int32_t nameId = game::text_ids::AchievementNameId(info.id);
  if (nameId < 0) return true;
  // Each name id is followed by its description's id, so half the offset gives the slot: offset 6
  // is slot 3.
  const auto index = static_cast<size_t>(nameId - game::text_ids::kFirstAchievementText) / 2;
  NameCache& cache = Cache();
  std::lock_guard guard(cache.lock);
  std::optional<Texts>& texts = cache.texts[index];
  // A failed read leaves the slot empty, so the next call tries again.
  if (!texts) texts = ReadTexts(nameId);
  if (!texts) return false;
  info.title = texts->first;
  info.description = texts->second;
  return true;
}

}  // namespace fwk
