#!/bin/sh
# The same scene drawn off screen and in a window under Xvfb must give the same screenshot.
# Usage: compare.sh RENDER_SCENE_PROGRAM WORK_DIR. Exit 77 (skipped) without xvfb-run.
set -eu
program=$1
dir=$2
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing: skipped"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
# Only sanitizer builds read this.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$dir"
rm -f "$dir/offscreen.png" "$dir/window.png"
SDL_VIDEODRIVER=offscreen "$program" draw offscreen "$dir/offscreen.png"
xvfb-run -a -s "-screen 0 640x480x24" env SDL_VIDEODRIVER=x11 "$program" draw window "$dir/window.png"
# Tolerance 2 per channel: both run Mesa's rasterizer, but through different window-system paths.
"$program" compare "$dir/offscreen.png" "$dir/window.png" 2
