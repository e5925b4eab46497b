#include "game/foundation/not_built_yet.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "runtime/logging/logging.h"

namespace game {

void NotBuiltYet(std::string_view subsystem, std::string_view service) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, std::string>, std::less<>> reported;
  {
    std::lock_guard lock(mutex);
    if (!reported.emplace(subsystem, service).second) return;
  }
  LOOM_LOG_WARN("game", "{}: {} is not built yet", subsystem, service);
}

}  // namespace game
