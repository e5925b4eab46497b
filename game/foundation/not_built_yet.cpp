#include "game/foundation/not_built_yet.h"

#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "runtime/logging/logging.h"

namespace game {

void NotBuiltYet(std::string_view subsystem, std::string_view service) {
  static std::mutex mutex;
  // Stand-ins run every frame, often many times: a call site seen before (its names are the same
  // literals) is known by the names' addresses without building a string. Names built afresh
  // each call stop being remembered that way once many are known.
  using Site = std::tuple<const char*, size_t, const char*, size_t>;
  constexpr size_t kMaxSites = 4096;
  static std::set<Site> seenSites;
  static std::set<std::pair<std::string, std::string>, std::less<>> reported;
  {
    std::lock_guard lock(mutex);
    const Site site{subsystem.data(), subsystem.size(), service.data(), service.size()};
    if (seenSites.contains(site)) return;
    if (seenSites.size() < kMaxSites) seenSites.insert(site);
    if (!reported.emplace(subsystem, service).second) return;
  }
  LOOM_LOG_WARN("game", "{}: {} is not built yet", subsystem, service);
}

}  // namespace game
