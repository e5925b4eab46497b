/*
 * Connects the game to the runtime for as long as a TitleStartup lives. The constructor installs
 * file access, the trap reporter and three groups of hooks, then hands the runtime the list of
 * initialisers; the destructor undoes the installations in reverse order.
 */
#include "project/generated/default/flarewick_init.h"

#include <string>

#include "game/foundation/disc_error.h"
#include "game/foundation/game_files.h"
#include "game/module_data.h"
#include "game/static_init.h"
#include "project/generated/default/ppc_trap.h"
#include "project/src/port/menu_mouse.h"
#include "project/src/port/port_hooks.h"
#include "project/src/timing_offset.h"
#include "runtime/cpu/trap_report.h"
#include "runtime/runtime.h"

namespace fwk {

std::vector<std::function<void()>> TitleStaticInitialisers(const loom::memory::Memory& memory) {
  return {
      [&memory] {
        std::string problem;
        if (loom::Failed(game::md::LoadFromImage(memory, &problem))) {
          game::ReportDiscError(problem);
        }
      },
      [] { game::RunStaticInitialisers(); },
  };
}

void ReportGameTrap(uint16_t type) {
  // Container checks carry no text: the registers a service trap would read stay clear.
  loom::cpu::PPCContext context;
  ppc_trap(context, nullptr, type);
}

TitleStartup::TitleStartup(loom::Runtime& runtime) : files_(runtime.file_system()) {
  game::SetGameFiles(&files_);
  loom::cpu::SetTrapReporter(&ReportGameTrap);
  InstallTimingOffsetHooks();
  InstallPortHooks();
  InstallMenuMouseHooks();
  runtime.SetStaticInitialisers(TitleStaticInitialisers(*runtime.memory()));
}

TitleStartup::~TitleStartup() {
  RemoveMenuMouseHooks();
  RemovePortHooks();
  RemoveTimingOffsetHooks();
  loom::cpu::SetTrapReporter(nullptr);
  // files_ is destroyed after this body ends, so the game's pointer to it has to be cleared here.
  game::SetGameFiles(nullptr);
}

}  // namespace fwk
