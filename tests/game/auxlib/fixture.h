// tests/game/auxlib/fixture.h: what the auxiliary library's tests share: the reports it makes,
// read through the trace hooks, and a compiler over the synthetic module's tables (or tables of
// the test's own) on host chunks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/auxlib/compiler.h"
#include "game/auxlib/host_chunks.h"
#include "game/auxlib/tables.h"
#include "game/auxlib/trace.h"
#include "game/module_data.h"

namespace game::auxlib::testing {

// Every report while it lives, and the line numbers of the failed checks among them.
class Reports {
 public:
  Reports() {
    hooks_ = GetTraceHooks();
    TraceHooks& hooks = GetTraceHooks();
    hooks = TraceHooks{};
    hooks.userData = this;
    hooks.printHook = [](void* self, const char*, const char* text) {
      static_cast<Reports*>(self)->texts.emplace_back(text);
    };
  }
  ~Reports() { GetTraceHooks() = hooks_; }
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;

  // The trailing number of each assertion text ("... line N").
  std::vector<int> Lines() const {
    std::vector<int> lines;
    for (const std::string& text : texts) {
      const size_t at = text.rfind("line ");
      if (at != std::string::npos) lines.push_back(std::atoi(text.c_str() + at + 5));
    }
    return lines;
  }
  void Clear() { texts.clear(); }

  std::vector<std::string> texts;

 private:
  TraceHooks hooks_;
};

inline Tables SyntheticTables() { return TablesFromModuleData(md::Synthetic()); }

class CompilerTest : public ::testing::Test {
 protected:
  explicit CompilerTest(Tables tables = SyntheticTables()) : tables_(std::move(tables)) {}

  // Runs `work` on a prepared context; the compile error it ends with, or 0.
  template <typename Work>
  int Compile(Work work, uint8_t stage = 1) {
    return compiler_.Run([&] {
      if (compiler_.context.entryBlock == nullptr) compiler_.PrepareContext(stage);
      work();
    });
  }

  Tables tables_;
  HostChunks chunks_;
  ShaderCompiler compiler_{tables_, chunks_.hook()};
  Reports reports_;
};

}  // namespace game::auxlib::testing
