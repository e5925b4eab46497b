/*
 * Routes traps through one atomic pointer that is never null: it starts at a logging fallback, and
 * installing null puts that fallback back, so ReportTrap calls it without a check.
 */
#include "runtime/cpu/trap_report.h"

#include <atomic>

#include "runtime/logging/logging.h"

namespace loom::cpu {
namespace {

void ReportTrapUnwired(uint16_t type) {
  LOOM_LOG_WARN("cpu", "Trap {} raised before a trap reporter was installed", type);
}

std::atomic<TrapReporter> g_trapReporter{&ReportTrapUnwired};

}  // namespace

void SetTrapReporter(TrapReporter reporter) {
  g_trapReporter.store(reporter != nullptr ? reporter : &ReportTrapUnwired,
                       std::memory_order_release);
}

void ReportTrap(uint16_t type) { g_trapReporter.load(std::memory_order_acquire)(type); }

}  // namespace loom::cpu
