#!/usr/bin/env bash
# Runs the two-job script through the game on a fresh data folder, then reads
# the save file it left with Mono's BinaryFormatter (tools/nrbf-interop): the
# gold .NET reads must be the gold of the last payout the game logged.
# Exits 77 (CTest: skipped) when mcs or mono is not installed.
#   run_two_jobs.sh GAME SCRIPT DATA SOURCE_DIR
set -euo pipefail
game=$1 script=$2 data=$3 src=$4
rm -rf "$data"
mkdir -p "$data"
log="$data/../$(basename "$data").log"
"$game" --headless --data-dir "$data" --start-scene Consent --script "$script" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "the script failed (exit $status)"
  exit 1
fi
gold=$(grep -o 'saved gold -\?[0-9]*' "$log" | tail -1 | awk '{print $3}')
if [ -z "$gold" ]; then
  echo "no payout was logged"
  exit 1
fi
if ! command -v mcs > /dev/null || ! command -v mono > /dev/null; then
  echo "mcs or mono is not installed: the save is not read with .NET"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mcs -nologo -optimize+ -out:"$work/TruckGameDataInterop.exe" "$src/tools/nrbf-interop/TruckGameDataInterop.cs"
read=$(mono "$work/TruckGameDataInterop.exe" read "$data/GameData.Kestrelmoor")
echo ".NET reads: $read"
case "$read" in
  "TotalCash=$gold IsTrucksDataPopulated=1 "*) echo "gold $gold as the game saved it" ;;
  *) echo "expected TotalCash=$gold IsTrucksDataPopulated=1"; exit 1 ;;
esac
