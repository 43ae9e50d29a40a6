#!/bin/sh
# Writes the frames of the menu's and the drive's interface effects into docs/effects/ at 1280x720 with
# the built game (build/release), offscreen. Run from the source folder.
set -e
game=build/release/src/app/tumbleridge
run() {
  data=$(mktemp -d)
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --data-dir "$data" --size 1280x720 "$@"
  rm -rf "$data"
}
run --start-scene Consent --script docs/effects/menu.txt
run --start-scene PlayMode --script docs/effects/drive.txt
