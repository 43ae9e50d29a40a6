#!/bin/sh
# Writes a job's panels (cargo, mode, pause, parking ring, complete, game over) into docs/job/
# at 1280x720 and 2340x1080 with the built game (build/release), offscreen. Run from the source folder.
set -e
game=build/release/src/app/tumbleridge
for size in 1280x720 2340x1080; do
  for script in job gameover; do
    data=$(mktemp -d)
    sed "s#SHOT#docs/job/$size#" "docs/job/$script.txt" > "$data/shots.txt"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --start-scene PlayMode --data-dir "$data" \
      --size "$size" --script "$data/shots.txt"
    rm -rf "$data"
  done
done
