// Expecting the disc-error path: the statement ends the process with a non-zero status after
// logging the failing file at error level.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <memory>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "runtime/logging/logging.h"

namespace game::testing {

// Death tests run the statement in a child process; its log lines go to stderr there.
inline void LogToStderrForDeathTest() {
  loom::logging::AddSink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
}

// Exited on its own with a status other than 0 (not killed, not aborted).
inline bool EndedWithFailureStatus(int status) {
#if defined(_WIN32)
  return status != 0 && status != 3;  // 3: abort()
#else
  return WIFEXITED(status) && WEXITSTATUS(status) != 0;
#endif
}

// `text` as a regular expression that matches exactly it.
inline std::string RegexEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace game::testing

// The disc-error path starts a thread of its own and the game may have more running; a child
// forked beside them can inherit a lock some other thread held, so the child re-runs the binary.
#define EXPECT_DISC_ERROR(statement, failure_regex) \
  GTEST_FLAG_SET(death_test_style, "threadsafe");   \
  EXPECT_EXIT(                                      \
      {                                             \
        ::game::testing::LogToStderrForDeathTest(); \
        statement;                                  \
      },                                            \
      ::game::testing::EndedWithFailureStatus, failure_regex)
