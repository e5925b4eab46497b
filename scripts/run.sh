#!/usr/bin/env bash
# Installs what is missing, builds the game and the synthetic game data, and starts the game on it.
# Any arguments are passed to flarewick (for example --log_level=debug).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
exec build/default/flarewick --game_data_root="$PWD/build/default/gamedata/assets" --gpu_plugin=xenos "$@"
