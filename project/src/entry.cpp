// The process entry of the flarewick executable.
#include <cstdio>

int main() {
  std::puts("flarewick: nothing to run yet");
  return 0;
}
