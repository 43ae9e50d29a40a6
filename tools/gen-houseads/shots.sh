#!/bin/sh
# Screenshots of the house ads in the menu (docs/menu/) with the built game
# (build/release), offscreen: the game's own list and pictures are served on
# loopback by Python's http.server, and a copy of content/ has the list's
# address set (the shipped content has none). Run from the source folder.
set -e
game=build/release/src/app/tumbleridge
work=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port/crosspromo/"
mkdir -p "$work/serve"
cp -r content/crosspromo "$work/serve/crosspromo"
sed -i "s#https://houseads.tumbleridge.example/crosspromo/#$base#g" "$work/serve/crosspromo/house_ads.xml"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/serve" >/dev/null 2>&1 &
server=$!
cp -r content "$work/content"
sed -i "s#\"CpAdsXmlFileLink\": \"\"#\"CpAdsXmlFileLink\": \"${base}house_ads.xml\"#" "$work/content/resources/Managers/CPManager.json"
sleep 1
for size in 1280x720 2340x1080; do
  mkdir -p "$work/data-$size"
  sed "s#SHOT#docs/menu/$size#" tools/gen-houseads/shots.txt > "$work/shots-$size.txt"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --start-scene Consent --data-dir "$work/data-$size" \
    --content-dir "$work/content" --size "$size" --script "$work/shots-$size.txt"
done
cp docs/menu/1280x720-house-ads.png docs/menu/house-ads.png
