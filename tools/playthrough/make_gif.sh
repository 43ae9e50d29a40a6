#!/usr/bin/env bash
# Makes the animated playthrough docs/playthrough/playthrough.gif from the
# recorded pictures docs/playthrough/shot-NNN.png (see playthrough.txt there
# for how they are recorded). Needs ImageMagick (apt-get install imagemagick);
# a documentation tool, not part of the build or the tests.
#   bash tools/playthrough/make_gif.sh [SHOTS_DIR] [OUT.gif]
# Each picture (8 s of play) shows for 0.8 s, the last one for 3 s, at 640x360
# with one shared 128-colour palette, looping.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
shots=${1:-$here/docs/playthrough}
out=${2:-$shots/playthrough.gif}
# The real ImageMagick, not a stand-in of the same name earlier on the PATH.
convert=""
for c in $(type -ap convert); do
  if "$c" -version 2>/dev/null | grep -q '^Version: ImageMagick'; then convert=$c; break; fi
done
[ -n "$convert" ] || { echo "make_gif: ImageMagick's convert is not installed (apt-get install imagemagick)" >&2; exit 1; }
mapfile -t frames < <(ls "$shots"/shot-[0-9][0-9][0-9].png 2>/dev/null | sort)
[ "${#frames[@]}" -ge 2 ] || { echo "make_gif: fewer than two shot-NNN.png in $shots" >&2; exit 1; }
last=${frames[-1]}
unset 'frames[-1]'
tmp=$(mktemp --suffix=.gif)
trap 'rm -f "$tmp"' EXIT
"$convert" -delay 80 "${frames[@]}" -delay 300 "$last" -resize 640x360 \
  +dither -colors 128 -layers Optimize -loop 0 "$tmp"
mv "$tmp" "$out"
trap - EXIT
echo "make_gif: $out ($((${#frames[@]} + 1)) pictures, $(du -k "$out" | cut -f1) KiB)"
