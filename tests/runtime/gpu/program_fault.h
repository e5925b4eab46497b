// A fault put into a host program for a test: the program's source with one piece of text
// replaced, before the first draw links the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/gpu/host_programs.h"

namespace loom::gpu::testing {

// Fails when the library has no program `id` or its source does not hold `correct`, so a
// rewritten program cannot leave the fault silently out.
inline ::testing::AssertionResult ReplaceInProgram(HostProgramLibrary& library, uint32_t id,
                                                   std::string_view correct,
                                                   std::string_view faulty) {
  std::optional<HostProgram> program = library.Find(id);
  if (!program) return ::testing::AssertionFailure() << "no program " << id;
  const size_t at = program->source.find(correct);
  if (at == std::string::npos) {
    return ::testing::AssertionFailure() << "program " << id << " holds no \"" << correct << "\"";
  }
  program->source.replace(at, correct.size(), faulty);
  library.Add(id, program->stage, program->source);
  return ::testing::AssertionSuccess();
}

}  // namespace loom::gpu::testing
