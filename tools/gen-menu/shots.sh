#!/bin/sh
# Writes the menu's screenshots into docs/menu/ at 1280x720 and 2340x1080 with
# the built game (build/release), offscreen, with the simulated ad network's
# banners. Run from the source folder.
set -e
game=build/release/src/app/tumbleridge
for size in 1280x720 2340x1080; do
  for script in screenshots screenshot_night screenshot_job; do
    data=$(mktemp -d)
    sed "s#SHOT#docs/menu/$size#" "tools/gen-menu/$script.txt" > "$data/shots.txt"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --start-scene Consent --data-dir "$data" \
      --size "$size" --script "$data/shots.txt"
    rm -rf "$data"
  done
done
