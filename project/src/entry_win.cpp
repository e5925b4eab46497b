// The process entry of the flarewick executable on Windows: the wide command line becomes one
// UTF-8 text per argument (empty ones included), and COM is set up apartment-threaded on the UI
// thread around the application's run.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "project/src/app_factory.h"
#include "project/src/port_flags.h"
#include "sdk/share/loomwork/app_main.h"

namespace {

std::vector<std::string> Utf8CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return arguments;
  }
  arguments.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(wcslen(wide[i]));
    if (length == 0) {
      arguments.emplace_back();
      continue;
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
      WideCharToMultiByte(CP_UTF8, 0, wide[i], length, text.data(), bytes, nullptr, nullptr);
    }
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  fwk::RegisterStartupFlags();
  const std::vector<std::string> arguments = Utf8CommandLineArguments();
  loom::PlatformHooks com;
  com.initialise = [] { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) >= 0; };
  com.uninitialise = [] { CoUninitialize(); };
  return loom::RunApp(arguments, fwk::GetAppFactory(), com);
}
