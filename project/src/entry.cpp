// The process entry of the flarewick executable on POSIX hosts: the arguments are already UTF-8,
// so they go to the same start-up as the Windows entry's (project/src/entry_win.cpp).
#if !defined(_WIN32)

#include <string>
#include <vector>

#include "project/src/app_factory.h"
#include "project/src/port_flags.h"
#include "project/src/process_setup.h"
#include "sdk/share/loomwork/app_main.h"

int main(int argc, char** argv) {
  fwk::PrepareProcess();
  // Every flag exists before the command line is read.
  fwk::RegisterStartupFlags();
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  return loom::RunApp(arguments, fwk::GetAppFactory());
}

#endif
