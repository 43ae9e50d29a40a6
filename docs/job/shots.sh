#!/bin/sh
# Writes a job's panels (cargo, mode, pause, parking ring, complete, game over) and each trailer's cargo view into docs/job/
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
# Each trailer's cargo view on a 4:3 and a 21:9 screen.
for size in 1024x768 2520x1080; do
  for trailer in 1 2 3; do
    data=$(mktemp -d)
    sed "s#SHOT#docs/job/$size#; s#TRAILER#$trailer#g" docs/job/cargo_view.txt > "$data/shots.txt"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --start-scene PlayMode --data-dir "$data" \
      --size "$size" --script "$data/shots.txt"
    rm -rf "$data"
  done
done
