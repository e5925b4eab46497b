#!/usr/bin/env bash
# Configures and builds one preset (default: "default"): every target, or only the targets
# named after the preset.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
extra=()
if [ -n "${CI:-}" ]; then
  extra+=(-DFWK_WERROR=ON)
fi
targets=()
if [ $# -gt 0 ]; then
  targets+=(--target "$@")
fi
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset" "${targets[@]}" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
