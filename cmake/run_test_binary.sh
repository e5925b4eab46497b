#!/bin/sh
# Runs a GoogleTest binary with its arguments (ctest's command for every test of a binary,
# cmake/add_gtest_suites.cmake, and scripts/test.sh's whole runs) and fails it when the process
# ended before GoogleTest had run its cases: a case that ends the process with status 0 (exit,
# _Exit) would otherwise pass the cases after it unrun. GoogleTest makes the file that
# TEST_PREMATURE_EXIT_FILE names when its run starts and removes it when the run is over, so a
# file still there says the run ended early. A binary that a signal ended is ended by the same
# signal here, so ctest names the signal as before.
marker="$(mktemp "${TMPDIR:-/tmp}/gtest-run.XXXXXX")" || exit 1
TEST_PREMATURE_EXIT_FILE="$marker" "$@"
status=$?
if [ -e "$marker" ]; then
  rm -f "$marker"
  echo "$1 ended (status $status) before its cases were all run" >&2
  [ "$status" -ne 0 ] || status=1
fi
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
  kill -"$((status - 128))" "$$" 2>/dev/null
fi
exit "$status"
