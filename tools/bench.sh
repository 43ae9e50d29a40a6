#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark in bench/. Extra arguments go
# to each benchmark (e.g. --benchmark_filter=Sky).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

build=${TR_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
find "$build/bench" -type f -executable -name '*bench*' -not -path '*/CMakeFiles/*' | sort |
  while read -r b; do
    echo "== $b"
    "$b" "$@"
  done
