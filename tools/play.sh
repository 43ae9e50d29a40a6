#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in a window.
# Extra arguments go to the game (e.g. --fullscreen, --start-scene NAME).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release --target tumbleridge -j "$(nproc 2>/dev/null || echo 2)"
exec build/release/src/app/tumbleridge "$@"
