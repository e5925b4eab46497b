#!/usr/bin/env bash
# Installs what is missing, checks that every C++ file is formatted as .clang-format says, builds
# the test build (address and undefined-behaviour sanitizers) and runs every suite, then every
# test binary of it whole, twice, in a shuffled order, then the
# fireworks threads' tests and one song of the executable under the thread sanitizer in a build of
# their own, and last the fuzz targets, built by clang with libFuzzer (beside the other steps),
# each fuzzed briefly from its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds="${FWK_FUZZ_SECONDS:-5}"
# The script is held to 45 minutes: the fuzzing ends a minute before them, each target fuzzed
# for less than FWK_FUZZ_SECONDS when the run comes to it late, and for a second at least.
fuzz_end_by="${FWK_FUZZ_END_BY:-2640}"
fuzz_targets=()
for source in tests/fuzz/*.cpp; do
  fuzz_targets+=("fuzz_$(basename "$source" .cpp)")
done
scripts/install-deps.sh

# Fails, naming them, when C++ files of the tree differ from what clang-format makes of them
# (.clang-format; Debian's clang-format 14). The .inc files are lists of macro calls, one to a
# line, that do not build once clang-format breaks them over lines, so they are left as written.
check_format() {
  local differing
  # One clang-format for 64 files: starting it costs more than formatting most files. Each
  # difference is reported as "file:line:column: error: ...", which names the file.
  differing="$(git ls-files -z '*.cpp' '*.h' '*.c' |
    xargs -0 -P "$(nproc)" -n 64 clang-format --dry-run --Werror 2>&1 >/dev/null |
    sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: .*/\1/p' | sort -u || true)"
  if [[ -n "$differing" ]]; then
    echo "These files differ from what clang-format makes of them (run clang-format -i on them):"
    echo "$differing"
    return 1
  fi
  echo "Every C++ file is formatted as .clang-format says"
}

# Runs one test preset, keeping its log, and fails unless every test passed.
run_suite() {
  local preset="$1"
  ctest --preset "$preset" --parallel "$(nproc)" 2>&1 | tee "build/$preset/ctest.log" |
    grep -vE '(^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ *Start +[0-9]+:)' || true
  grep -E '^[0-9]+% tests passed' "build/$preset/ctest.log"
  grep -qE '^100% tests passed' "build/$preset/ctest.log"
}

# ctest runs each suite in a process of its own (each case of the real executable alone); run
# whole, a case that leaves state behind or needs another's fails. Each binary of the preset's
# build runs once with two shuffled rounds (nothing is rebuilt), two at a time. The cases that
# start the real executable are left out: the process they test is the child's, and they are the
# suite's longest. A binary that ends before its cases are all run fails (cmake/run_test_binary.sh).
run_repeated() {
  local build="build/$1"
  local logs="$build/repeat-logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  find "$build" -maxdepth 1 -name 'test_*' -type f -executable -printf '%f\n' | sort |
    xargs -P "$(nproc)" -I{} sh -c \
      'sh cmake/run_test_binary.sh "$1/$2" --gtest_repeat=2 --gtest_shuffle --gtest_brief=1 \
         --gtest_filter="-Flarewick*:*/Flarewick*" >"$3/$2.log" 2>&1 || echo "$2" >>"$3/failed"' \
      sh "$build" {} "$logs"
  if [[ -f "$logs/failed" ]]; then
    while read -r binary; do
      echo "== $binary failed when run whole with --gtest_repeat=2 --gtest_shuffle:"
      grep -E 'Randomizing|FAILED|Failure|ERROR|Sanitizer|before its cases' "$logs/$binary.log" | head -40
    done <"$logs/failed"
    return 1
  fi
  echo "Every test binary of $1 passed run whole, twice, shuffled"
}

# Runs each fuzz target for $1 seconds from its seeds, as many at a time as there are cores. New
# inputs go to a corpus of the run's own, so the seed folders stay as the build made them; a
# crash, a leak, a sanitizer report or an input slower than a minute fails the step, and what the
# target found is kept beside its log.
run_fuzzers() {
  local build=build/fuzz
  local logs="$build/fuzz-logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  printf '%s\n' "${fuzz_targets[@]}" |
    xargs -P "$(nproc)" -I{} sh -c \
      'name="${2#fuzz_}"
       mkdir -p "$3/$name.corpus"
       LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" "$1/$2" -max_total_time="$4" \
         -timeout=60 -print_final_stats=1 -artifact_prefix="$3/$name-" "$3/$name.corpus" \
         "$1/fuzz_seeds/$name" >"$3/$name.log" 2>&1 || echo "$2" >>"$3/failed"' \
      sh "$build" {} "$logs" "$1"
  if [[ -f "$logs/failed" ]]; then
    while read -r target; do
      echo "== $target failed; its log ends:"
      tail -40 "$logs/${target#fuzz_}.log"
    done <"$logs/failed"
    return 1
  fi
  echo "Every fuzz target ran $1 s from its seeds without a fault"
}

# The seconds each fuzz target gets of what is left before fuzz_end_by: the targets run as many
# at a time as there are cores, and each run takes up to two seconds besides its fuzzing (its
# start and seeds, the leak check at its end). FWK_FUZZ_SECONDS at most, one at least.
fuzz_share() {
  local rounds=$(((${#fuzz_targets[@]} + $(nproc) - 1) / $(nproc)))
  local share=$(((fuzz_end_by - SECONDS) / rounds - 2))
  if ((share > fuzz_seconds)); then share=$fuzz_seconds; fi
  if ((share < 1)); then share=1; fi
  echo "$share"
}

# Builds go on in the background beside other steps, each with its output in its log and in a
# process group of its own, which the script's end stops whole.
background=()
trap 'for group in "${background[@]}"; do kill -- "-$group" 2>/dev/null || true; done' EXIT
start_build() {
  local log="$1"
  shift
  # A fresh clone has no build folder yet for the log to go into.
  mkdir -p "$(dirname "$log")"
  setsid -w "$@" >"$log" 2>&1 &
  background+=("$!")
}

# Waits for the build started (start_build) as $1 at $3 seconds with its log $2, which it shows
# the end of when the build failed; says how long the build named $4 took.
finish_build() {
  if ! wait "$1"; then
    echo "$4 failed; its log ends:"
    tail -60 "$2"
    return 1
  fi
  echo "== $4 took $(((SECONDS - $3) / 60)) min $(((SECONDS - $3) % 60)) s"
}

# Runs one step of the script and says how long it took.
step() {
  local start=$SECONDS
  "$@"
  echo "== $* took $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}

step check_format
# The fuzz build, a second build of every library (clang, about 13 processor-minutes from a cold
# compiler cache), goes on from here to the fuzzing at the lowest priority: it takes the cores
# that the other steps leave idle (the builds' last links, the suites' last cases).
fuzz_start=$SECONDS
start_build build/fuzz-build.log nice -n 19 scripts/build.sh fuzz "${fuzz_targets[@]}"
fuzz_build=$!
step scripts/build.sh asan
step run_suite asan
# The thread-sanitizer build goes on beside the repeated runs, whose longest binaries leave most
# cores idle.
tsan_start=$SECONDS
start_build build/tsan-build.log scripts/build.sh tsan
tsan_build=$!
step run_repeated asan
finish_build "$tsan_build" build/tsan-build.log "$tsan_start" \
  "scripts/build.sh tsan (beside the repeated runs)"
step run_suite tsan
finish_build "$fuzz_build" build/fuzz-build.log "$fuzz_start" \
  "scripts/build.sh fuzz (beside the steps from the asan build on)"
fuzz_time="$(fuzz_share)"
if ((fuzz_time < fuzz_seconds)); then
  echo "The fuzzing starts after $((SECONDS / 60)) min $((SECONDS % 60)) s:" \
    "$fuzz_time s a target, not $fuzz_seconds, to end by $((fuzz_end_by / 60)) min"
fi
step run_fuzzers "$fuzz_time"
echo "scripts/test.sh took $((SECONDS / 60)) min $((SECONDS % 60)) s"
