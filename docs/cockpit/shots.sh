#!/bin/sh
# Writes the cockpit views' screenshots into docs/cockpit/ at 1280x720 and 2340x1080 with the
# built game (build/release), offscreen. Run from the source folder.
set -e
game=build/release/src/app/tumbleridge
for size in 1280x720 2340x1080; do
  for script in views views_night controls; do
    data=$(mktemp -d)
    prefix=views
    [ "$script" = controls ] && prefix=controls
    sed "s#SHOT#docs/cockpit/$prefix-$size#" "docs/cockpit/$script.txt" > "$data/shots.txt"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --start-scene PlayMode --data-dir "$data" \
      --size "$size" --script "$data/shots.txt"
    rm -rf "$data"
  done
done
# The same views with the trailer hitched (bench/drive/views_shots.cpp; about two minutes a size).
for size in 1280x720 2340x1080; do
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/release/bench/drive/views_shots "docs/cockpit/views-$size" "$size"
done
