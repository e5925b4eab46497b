#!/usr/bin/env bash
# Installs what is missing, checks that every C++ file is formatted as .clang-format says, builds
# the test build (address and undefined-behaviour sanitizers) and runs every suite, then every
# test binary of it whole, twice, in a shuffled order, then the
# fireworks threads' tests and one song of the executable under the thread sanitizer in a build of
# their own, and last the fuzz
# targets, built by clang with libFuzzer, each fuzzed briefly from its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds="${FWK_FUZZ_SECONDS:-5}"
# The fuzz build takes about 13 processor-minutes from a cold compiler cache and the fuzzing
# about a minute on two cores (7 min 30 s for both there), so it may start while that much and a
# margin are left of the 45 minutes the script is held to (36 on two cores, 41 on 8).
fuzz_start_by="${FWK_FUZZ_START_BY:-$((2700 - 120 - 780 / $(nproc)))}"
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
# suite's longest.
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

# Builds the fuzz preset's targets only (they pull in the libraries they link) and runs each for
# FWK_FUZZ_SECONDS (5 by default) from its seeds, as many at a time as there are cores. New inputs
# go to a corpus of the run's own, so the seed folders stay as the build made them; a crash, a
# leak, a sanitizer report or an input slower than a minute fails the step, and what the target
# found is kept beside its log.
run_fuzzers() {
  local build=build/fuzz
  local logs="$build/fuzz-logs"
  local targets=()
  for source in tests/fuzz/*.cpp; do
    targets+=("fuzz_$(basename "$source" .cpp)")
  done
  scripts/build.sh fuzz "${targets[@]}"
  rm -rf "$logs"
  mkdir -p "$logs"
  printf '%s\n' "${targets[@]}" |
    xargs -P "$(nproc)" -I{} sh -c \
      'name="${2#fuzz_}"
       mkdir -p "$3/$name.corpus"
       LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" "$1/$2" -max_total_time="$4" \
         -timeout=60 -print_final_stats=1 -artifact_prefix="$3/$name-" "$3/$name.corpus" \
         "$1/fuzz_seeds/$name" >"$3/$name.log" 2>&1 || echo "$2" >>"$3/failed"' \
      sh "$build" {} "$logs" "$fuzz_seconds"
  if [[ -f "$logs/failed" ]]; then
    while read -r target; do
      echo "== $target failed; its log ends:"
      tail -40 "$logs/${target#fuzz_}.log"
    done <"$logs/failed"
    return 1
  fi
  echo "Every fuzz target ran $fuzz_seconds s from its seeds without a fault"
}

# Runs one step of the script and says how long it took.
step() {
  local start=$SECONDS
  "$@"
  echo "== $* took $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}

step check_format
step scripts/build.sh asan
step run_suite asan
# The thread-sanitizer build goes on beside the repeated runs, whose longest binaries leave most
# cores idle; its output is kept in its log and shown when it fails.
tsan_start=$SECONDS
scripts/build.sh tsan >build/tsan-build.log 2>&1 &
tsan_build=$!
trap 'kill "$tsan_build" 2>/dev/null || true' EXIT
step run_repeated asan
if ! wait "$tsan_build"; then
  echo "The thread-sanitizer build failed; its log ends:"
  tail -60 build/tsan-build.log
  exit 1
fi
trap - EXIT
echo "== scripts/build.sh tsan (beside the repeated runs) took" \
  "$(((SECONDS - tsan_start) / 60)) min $(((SECONDS - tsan_start) % 60)) s"
step run_suite tsan
# The fuzz build is a second build of every library (clang); the script is held to 45 minutes in
# all, so it runs only while enough of them are left, and says so when it does not.
if (( SECONDS < fuzz_start_by )); then
  step run_fuzzers
else
  echo "Fuzz targets not built or run: $((SECONDS / 60)) minutes had passed" \
    "(limit $((fuzz_start_by / 60)))"
fi
echo "scripts/test.sh took $((SECONDS / 60)) min $((SECONDS % 60)) s"
