#!/usr/bin/env bash
# Installs what is missing, builds the test build (address and undefined-behaviour sanitizers)
# and runs every suite, then every test binary of it whole, twice, in a shuffled order, then the
# fireworks threads' tests under the thread sanitizer in a build of their own.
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

# ctest runs each case in a process of its own; run whole, a case that leaves state behind or
# needs another's fails. Each binary of the preset's build runs once with two shuffled rounds
# (nothing is rebuilt), two at a time. The cases that start the real executable are left out:
# the process they test is the child's, and they are the suite's longest.
run_repeated() {
  local build="build/$1"
  local logs="$build/repeat-logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  find "$build" -maxdepth 1 -name 'test_*' -type f -executable -printf '%f\n' | sort |
    xargs -P "$(nproc)" -I{} sh -c \
      '"$1/$2" --gtest_repeat=2 --gtest_shuffle --gtest_brief=1 \
         --gtest_filter="-Flarewick*:*/Flarewick*" >"$3/$2.log" 2>&1 || echo "$2" >>"$3/failed"' \
      sh "$build" {} "$logs"
  if [[ -f "$logs/failed" ]]; then
    while read -r binary; do
      echo "== $binary failed when run whole with --gtest_repeat=2 --gtest_shuffle:"
      grep -E 'Randomizing|FAILED|Failure|ERROR|Sanitizer' "$logs/$binary.log" | head -40
    done <"$logs/failed"
    return 1
  fi
  echo "Every test binary of $1 passed run whole, twice, shuffled"
}

scripts/build.sh asan
run_suite asan
run_repeated asan
scripts/build.sh tsan
run_suite tsan
