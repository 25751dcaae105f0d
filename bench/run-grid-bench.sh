#!/usr/bin/env bash
# Filling the picture grid from a folder of 10,000 small pictures against
# `pictavo-cli info` over the same files, in the same run. The pictures are
# made once under out/bench-data/grid: copies of a few originals of different
# formats and sizes (JPEG baseline and progressive, PNG, GIF). Targets: the
# fill takes at most 1.5 times what the CLI takes, the filled rows hold less
# than 100 MB, and showing the rows reads no file.
set -euo pipefail
cd "$(dirname "$0")/.."
data=out/bench-data/grid
count=10000
passes=${PASSES:-7}
if [ ! -f "$data/.complete" ]; then
  rm -rf "$data" && mkdir -p "$data/orig"
  convert -size 640x480 plasma:fractal -quality 85 "$data/orig/a.jpg"
  convert -size 320x240 plasma:fractal -interlace Plane "$data/orig/b.jpg"
  convert -size 200x150 gradient:navy-gold "$data/orig/c.png"
  convert -size 160x120 plasma:fractal "$data/orig/d.gif"
  convert -size 96x72 plasma:fractal -quality 70 "$data/orig/e.jpg"
  originals=("$data"/orig/*)
  n=${#originals[@]}
  # One tee per original writes all of its copies.
  for ((k = 0; k < n; k++)); do
    src=${originals[$k]}
    targets=()
    for ((i = k; i < count; i += n)); do targets+=("$data/$(printf 'pic%05d' "$i").${src##*.}"); done
    tee "${targets[@]}" <"$src" >/dev/null
  done
  touch "$data/.complete"
fi
scripts/dev-build.sh pictavo-cli grid_fill_bench >/dev/null
out/dev/bench/grid_fill_bench "$(realpath "$data")" "$(realpath out/dev/bin/pictavo-cli)" "$passes"
