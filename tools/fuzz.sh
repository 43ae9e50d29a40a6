#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (address and
# undefined-behaviour sanitizers) and runs them for a given time each.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 600); TARGETs among save scene script audio
# image mesh model font houseads (default all). FUZZ_JOBS targets run at once (default 4),
# each on one core. Every target runs with a 512 MB memory limit and a 10 s
# limit per input, so an input over either counts as a failure. New corpus
# entries go to build/fuzz/corpus/<target>, findings to
# build/fuzz/artifacts/<target>/, logs to build/fuzz/logs/. Needs Debian's
# clang (apt-get install clang).
set -euo pipefail

cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-600}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(save scene script audio image mesh model font houseads)
JOBS=${FUZZ_JOBS:-4}
BUILD="$PWD/build/fuzz"

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ not found (apt-get install clang)" >&2
  exit 2
fi
[ -f /work/ccache.env ] && source /work/ccache.env
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTR_SANITIZE=ON -DTR_FUZZ=ON -DTR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${BUILD_JOBS:-6}" --target "${TARGETS[@]/#/fuzz_}"

# Longest input per target: the seeds bound it unless they are small.
max_len() {
  case "$1" in
    font | model) echo 1048576 ;;
    audio | houseads) echo 131072 ;;
    scene) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

run_one() {
  local t=$1
  mkdir -p "$BUILD/corpus/$t" "$BUILD/artifacts/$t" "$BUILD/logs"
  # libFuzzer takes folders only: single seed files are copied into one.
  local seeds=() files="$BUILD/seed-files/$t"
  rm -rf "$files"
  mkdir -p "$files"
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    if [ -d "$line" ]; then seeds+=("$line"); else cp "$line" "$files/"; fi
  done <"$BUILD/tests/fuzz/$t.seeds"
  seeds+=("$files")
  # -fork would hide a crash's stack in a child log; one process per target is plenty.
  # Each target runs in a folder of its own: whatever an input makes it write stays there.
  mkdir -p "$BUILD/run/$t"
  cd "$BUILD/run/$t"
  # A small quarantine, so freed memory the sanitizer holds back for checking
  # does not count against the 512 MB the loaders themselves may use.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:quarantine_size_mb=16 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$BUILD/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=512 -timeout=10 \
      -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$t/" \
      "$BUILD/corpus/$t" "${seeds[@]}" >"$BUILD/logs/$t.log" 2>&1 || true
}

running=0
for t in "${TARGETS[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-8s %14s %8s %9s %12s\n' target executions crashes timeouts peak_rss_mb
for t in "${TARGETS[@]}"; do
  log="$BUILD/logs/$t.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | awk '{print $2}' | tail -1)
  crashes=$(find "$BUILD/artifacts/$t" -name 'crash-*' -o -name 'oom-*' -o -name 'leak-*' | wc -l)
  timeouts=$(find "$BUILD/artifacts/$t" -name 'timeout-*' -o -name 'slow-unit-*' | wc -l)
  printf '%-8s %14s %8s %9s %12s\n' "$t" "${execs:-?}" "$crashes" "$timeouts" "${rss:-?}"
  if [ "$crashes" -ne 0 ] || [ "$timeouts" -ne 0 ] || [ -z "$execs" ]; then status=1; fi
done
exit $status
