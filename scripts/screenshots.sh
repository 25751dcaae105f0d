#!/usr/bin/env bash
# Starts the real desktop program under a virtual X server (xvfb-run) on the
# sample album, with a scratch home folder, and saves a picture of the window
# with each tab active into out/screenshots (1-1-main-settings.png ...).
#   scripts/screenshots.sh [BUILD_DIR]     (default out/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-out/dev}
program="$build/bin/pictavo"
[ -x "$program" ] || { echo "no $program: build the target pictavo first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run missing (scripts/install-deps.sh)" >&2; exit 1; }

out="$PWD/out/screenshots"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -f "$out"/*.png
mkdir -p "$out"
mkdir -m 700 "$scratch/run"

# The sample album's settings named on the command line: no first-run
# question; --no-news: no news question. Nothing waits for a person.
HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" XDG_DATA_HOME="$scratch/.local/share" \
XDG_CACHE_HOME="$scratch/.cache" XDG_RUNTIME_DIR="$scratch/run" \
PICTAVO_SCREENSHOTS="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x900x24" \
  timeout 120 "$program" --no-news "$PWD/data/Settings/Demo Default.alb"

ls "$out"/*.png
