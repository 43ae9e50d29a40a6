#!/usr/bin/env bash
# Makes every model under content/models/ again with Blender (run headless), then the
# manifest that records which script made which file. Installs Blender when it is missing;
# building and testing the game never need it. Pass script paths to redo only those:
#   bash tools/models/regenerate.sh [tools/models/jeeps.py ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v blender >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  # Debian's glTF exporter needs numpy.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends blender python3-numpy
fi
python3 tools/models/manifest.py "$@"
