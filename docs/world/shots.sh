#!/bin/sh
# Writes docs/world/: the map from above (the scene WorldOverview) and the drive's first view at each
# location's spawn point, 1280x720, with the built game (build/release), offscreen. Run from the source folder.
set -e
game=build/release/src/app/tumbleridge
run() {
  data=$(mktemp -d)
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --data-dir "$data" "$@"
  rm -rf "$data"
}
run --start-scene WorldOverview --size 1024x1024 --screenshot docs/world/overview.png --after 2
for start in Farmstead Quarry Sawmill Harbour Village Mine; do
  destination=Village
  [ "$start" = Village ] && destination=Farmstead
  # The loading bar and the 360-degree hint are gone by then.
  run --start-scene PlayMode --job "start=$start,destination=$destination" --size 1280x720 \
    --screenshot "docs/world/$start.png" --after 8
done
