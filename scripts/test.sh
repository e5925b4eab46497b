#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on) and runs every suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh asan
ctest --preset asan --parallel "$(nproc)" 2>&1 | tee build/asan/ctest.log | grep -vE '(^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ *Start +[0-9]+:)' || true
grep -E '^[0-9]+% tests passed' build/asan/ctest.log
grep -qE '^100% tests passed' build/asan/ctest.log
