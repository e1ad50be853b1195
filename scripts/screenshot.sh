#!/usr/bin/env bash
# Remakes docs/main-window.png: the editor on a new "*localdb" made from the
# sample schema and data, a table and an object with nested containers
# selected, pictured under a virtual display.
#   scripts/screenshot.sh [BUILD_DIR]     (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target varnik_screenshot >/dev/null
out=docs/main-window.png
mkdir -p docs
xvfb-run -a -s "-screen 0 1280x900x24" "$build/editor/tests/varnik_screenshot" "$out.tmp.png"
# Fewer colours keep the picture small; the window has few of them.
if command -v convert >/dev/null; then
  convert "$out.tmp.png" -strip -colors 256 "PNG8:$out"
  rm -f "$out.tmp.png"
else
  mv "$out.tmp.png" "$out"
fi
echo "wrote $out ($(du -k "$out" | cut -f1) KiB)"
