#include "game/foundation/not_built_yet.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "runtime/logging/logging.h"

namespace game {
namespace {

struct NamedServices {
  std::mutex lock;
  std::set<std::pair<std::string, std::string>, std::less<>> named;
};

// Never destroyed: game threads may still name a service while the process ends.
NamedServices& Named() {
  static NamedServices* const services = new NamedServices;
  return *services;
}

}  // namespace

void NotBuiltYet(std::string_view subsystem, std::string_view service) {
  NamedServices& services = Named();
  {
    std::lock_guard guard(services.lock);
    if (!services.named.emplace(std::string(subsystem), std::string(service)).second) return;
  }
  LOOM_LOG_WARN("game", "{}: {} is not built yet", subsystem, service);
}

}  // namespace game
