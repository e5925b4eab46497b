/*
 * Fills a local tm through localtime_s, whose Windows form takes the result first.
 */
#include "runtime/logging/local_time.h"

std::tm loom::logging::HostLocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}
