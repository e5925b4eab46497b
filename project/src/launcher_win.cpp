// Starting the launcher on Windows: through the shell with the verb "open", the parameters as one
// text, the portable root as working folder.
#include <shellapi.h>
#include <windows.h>

#include "project/src/launcher.h"

namespace fwk {

uint32_t CurrentProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& working_folder) {
  std::wstring parameters;
  for (const std::string& argument : arguments) {
    if (!parameters.empty()) parameters += L' ';
    parameters += std::filesystem::path(std::u8string(argument.begin(), argument.end())).wstring();
  }
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(),
                                         working_folder.c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace fwk
