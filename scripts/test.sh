#!/usr/bin/env bash
# Installs what is missing, builds the test build (address and undefined-behaviour sanitizers)
# and runs every suite, then the fireworks threads' tests under the thread sanitizer in a build
# of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Runs one test preset, keeping its log, and fails unless every test passed.
run_suite() {
  local preset="$1"
  ctest --preset "$preset" --parallel "$(nproc)" 2>&1 | tee "build/$preset/ctest.log" |
    grep -vE '(^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ *Start +[0-9]+:)' || true
  grep -E '^[0-9]+% tests passed' "build/$preset/ctest.log"
  grep -qE '^100% tests passed' "build/$preset/ctest.log"
}

scripts/build.sh asan
run_suite asan
scripts/build.sh tsan
run_suite tsan
