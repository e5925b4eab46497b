#!/usr/bin/env bash
# Builds every benchmark in bench/ (the default preset: optimised, with debug info), runs each,
# and prints one line per measure with its ratio to the baseline of the same run and its goal.
# Exit status 1 when a goal is missed. Timings need a lightly loaded machine; nothing here runs
# in CI. Extra arguments go to every benchmark program (for example --benchmark_min_time=2).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
targets=()
for source in bench/*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("bench_$name")
done
cmake --build build/default -j"$(nproc)" --target "${targets[@]}"

results=build/default/bench-results
rm -rf "$results"
mkdir -p "$results"
for target in "${targets[@]}"; do
  echo "running $target" >&2
  if ! "build/default/$target" --benchmark_out="$results/$target.json" --benchmark_out_format=json \
      "$@" >"$results/$target.txt" 2>&1; then
    echo "$target failed; its output is in $results/$target.txt" >&2
  fi
done
python3 scripts/bench_goals.py "$results"
