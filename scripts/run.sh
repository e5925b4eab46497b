#!/usr/bin/env bash
# Installs what is missing, builds the game and its portable folder on the synthetic game data
# (the executable, the data and the folder, none of the tests), and starts it as a player would:
# from the portable folder, with no flags of its own. Any arguments are passed to flarewick (for
# example --log_level=debug).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default portable
exec build/default/portable/resources/flarewick "$@"
