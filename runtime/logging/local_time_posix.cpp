/*
 * Fills a local tm through localtime_r, avoiding localtime's shared static buffer.
 */
#include "runtime/logging/local_time.h"

std::tm loom::logging::HostLocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}
