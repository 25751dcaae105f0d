#!/usr/bin/env bash
# run-responsive-bench.sh - what responsive images cost to build and what they save a visitor.
#
#   bench/run-responsive-bench.sh [--count N] [--time-count N] [--runs R] [--no-time] [--no-bytes]
#
#   --count N       photos of the album whose transferred bytes are measured (default 200)
#   --time-count N  photos of the album that is timed (default 40; the same as --count
#                   reuses the timed albums for the bytes)
#   --runs R        timed builds of each kind, alternating JPEG-only and responsive
#                   (default 3)
#   --no-time / --no-bytes   leave that half out
#
# Environment: DATA (default out/bench-data: the corpora, corpusN, made by
# ../shared/bench/make-corpus.sh when missing; the photos of a smaller or larger corpus
# already there are reused, photo k being the same in every corpus), OUT (default
# out/bench/responsive), CLI (default out/dev/bin/pictavo-cli, built when missing).
#
# Both albums use the Default template (with its picture template) and the default
# options, built with --force so that every picture is made: the JPEG-only album from a
# copy of the templates with responsiveimages=no, the responsive album from a copy as
# shipped (responsiveimages=yes: 640/1280/1920/2560 px JPEG and WebP copies and
# double-size thumbnails). Measured:
#   1. build time: the two kinds in turn, R runs each, under the build lock; wall and
#      CPU seconds of every run, and the median of the pairwise ratios responsive /
#      JPEG-only (target: wall <= 1.6);
#   2. transferred bytes (albums built without the lock unless they are the timed ones):
#      every page of each album and what a browser that shows WebP
#      loads for it in a 1280 px wide window at one device pixel per CSS pixel, each
#      file once per album (the rules are in responsive_bytes.py); ratio responsive /
#      JPEG-only (target <= 0.70).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SHARED_BENCH=${SHARED_BENCH:-$ROOT/../shared/bench}
DATA=${DATA:-$ROOT/out/bench-data}
OUT=${OUT:-$ROOT/out/bench/responsive}
CLI=${CLI:-$ROOT/out/dev/bin/pictavo-cli}
LOCK=/tmp/pictavo-build.lock
COUNT=200
TIME_COUNT=40
RUNS=3
DO_TIME=1
DO_BYTES=1
while [ $# -gt 0 ]; do
  case $1 in
    --count) COUNT=$2; shift ;;
    --time-count) TIME_COUNT=$2; shift ;;
    --runs) RUNS=$2; shift ;;
    --no-time) DO_TIME=0 ;;
    --no-bytes) DO_BYTES=0 ;;
    -h|--help) awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0"; exit 0 ;;
    *) echo "run-responsive-bench: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ -x /usr/bin/time ] || { echo "run-responsive-bench: /usr/bin/time missing (apt-get install time)" >&2; exit 1; }
[ -x "$CLI" ] || "$ROOT/scripts/dev-build.sh" pictavo-cli >/dev/null

# ---------------------------------------------------------------- corpus
# corpus N: prints the folder of an N-photo corpus, made when incomplete.
corpus() {
  local n=$1 dir=$DATA/corpus$1 have cache="" other k name
  have=$(find "$dir" -maxdepth 1 -name 'img_*' 2>/dev/null | wc -l)
  if [ "$have" -lt "$n" ]; then
    mkdir -p "$dir"
    for other in "$DATA"/corpus*/; do
      other=${other%/}
      [ "$other" = "$dir" ] && continue
      [ -z "$cache" ] && [ -d "$other/.sources/pkgs" ] && cache=$other/.sources
      for ((k = 1; k <= n; k++)); do
        for name in "$(printf 'img_%04d.jpg' "$k")" "$(printf 'img_%04d.png' "$k")"; do
          if [ -f "$other/$name" ] && [ ! -e "$dir/$name" ]; then
            ln "$other/$name" "$dir/$name" 2>/dev/null || cp "$other/$name" "$dir/$name"
          fi
        done
      done
    done
    CACHE=${cache:-$dir/.sources} bash "$SHARED_BENCH/make-corpus.sh" "$dir" "$n" >&2
  fi
  echo "$dir"
}

# pictures N: a picture folder with the first N photos (symbolic links).
. "$ROOT/bench/corpus_lib.sh"
pictures() {
  local n=$1 dir=$OUT/pics$1
  if [ "$(find "$dir" -maxdepth 1 -name 'img_*' 2>/dev/null | wc -l)" -ne "$n" ]; then
    link_first_photos "$(corpus "$n")" "$n" "$dir"
  fi
  echo "$dir"
}

# ---------------------------------------------------------------- templates and settings
# Each kind has a base folder of its own whose templates folder holds its copy of the
# two templates (the picture template is found among the templates by name).
for kind in jpeg responsive; do
  mkdir -p "$OUT/base-$kind/Templates"
  cp "$ROOT/data/Templates/Default.html" "$ROOT/data/Templates/_Default Picture.html" \
    "$OUT/base-$kind/Templates/"
  # The program option is off: the templates alone decide.
  printf '[Options]\r\nBaseFolder=%s\r\nResponsiveImages=0\r\n' "$OUT/base-$kind" \
    >"$OUT/$kind.ini"
done
for f in "$OUT/base-jpeg/Templates/"*.html; do
  grep -q '^responsiveimages=yes' "$f" ||
    { echo "run-responsive-bench: no responsiveimages=yes in $f" >&2; exit 1; }
  sed -i 's/^responsiveimages=yes/responsiveimages=no/' "$f"
done

# build KIND PICTURES: the album base-KIND/Albums/picsN, every product made again.
build() {
  HOME=$OUT XDG_CONFIG_HOME=$OUT/config XDG_DATA_HOME=$OUT/data "$CLI" build \
    --ini "$OUT/$1.ini" "Settings.PictureFolder=$2" Settings.Template=Default \
    "Settings.PictureFilter=*.jpg;*.png" Settings.PageTitle=Bench \
    "Settings.OutputDir=$(basename "$2")" --force
}
export -f build
export OUT CLI
album() { echo "$OUT/base-$1/Albums/pics$2"; }

# timed KIND PICTURES: "WALL CPU" seconds of one build, under the build lock unless
# NOLOCK=1 (then others may build meanwhile); the build's output goes to OUT/KIND.log.
# Fails when the build does.
timed() {
  local t lock=(flock "$LOCK")
  [ "${NOLOCK:-0}" = 1 ] && lock=()
  rm -rf "$(album "$1" "$(basename "$2" | sed 's/^pics//')")"
  t=$("${lock[@]}" /usr/bin/time -f '%e %U %S' -o "$OUT/time.txt" \
    bash -c 'build "$@"' _ "$1" "$2" >"$OUT/$1.log" 2>&1 &&
    awk '{printf "%.2f %.2f", $1, $2 + $3}' "$OUT/time.txt") ||
    { echo "run-responsive-bench: the $1 build failed (see $OUT/$1.log)" >&2; return 1; }
  echo "$t"
}

# check KIND N: the album has pages, and WebP copies exactly when it should.
check() {
  local dir webp
  dir=$(album "$1" "$2")
  webp=$(find "$dir" -name '*.webp' | wc -l)
  [ -f "$dir/index.html" ] || [ -n "$(find "$dir" -maxdepth 1 -name '*.html' -print -quit)" ] ||
    { echo "run-responsive-bench: no pages in $dir" >&2; exit 1; }
  if [ "$1" = jpeg ] && [ "$webp" -ne 0 ]; then
    echo "run-responsive-bench: the JPEG-only album holds WebP copies" >&2; exit 1
  fi
  if [ "$1" = responsive ] && [ "$webp" -eq 0 ]; then
    echo "run-responsive-bench: the responsive album holds no WebP copies" >&2; exit 1
  fi
}

echo "run-responsive-bench: $(nproc) cores, $CLI"

if [ "$DO_TIME" = 1 ]; then
  PICS=$(pictures "$TIME_COUNT")
  echo "--- 1. build time, $TIME_COUNT photos, $RUNS runs of each kind in turn"
  RESULTS=$OUT/times.txt
  : >"$RESULTS"
  for ((r = 1; r <= RUNS; r++)); do
    J=$(timed jpeg "$PICS")
    R=$(timed responsive "$PICS")
    echo "run $r   JPEG-only ${J% *} s wall ${J#* } s CPU   responsive ${R% *} s wall ${R#* } s CPU"
    echo "$J $R" >>"$RESULTS"
  done
  check jpeg "$TIME_COUNT"
  check responsive "$TIME_COUNT"
  python3 - "$RESULTS" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
med = statistics.median
jw, jc, rw, rc = ([r[i] for r in rows] for i in range(4))
print(f"median        JPEG-only {med(jw):.2f} s wall {med(jc):.2f} s CPU   "
      f"responsive {med(rw):.2f} s wall {med(rc):.2f} s CPU")
wall = [r[2] / r[0] for r in rows]
cpu = [r[3] / r[1] for r in rows]
print(f"responsive / JPEG-only, median of the run pairs: wall {med(wall):.2f} "
      f"(min {min(wall):.2f}, max {max(wall):.2f})   CPU {med(cpu):.2f}   (target: wall <= 1.6)")
PY
fi

if [ "$DO_BYTES" = 1 ]; then
  echo "--- 2. bytes transferred, $COUNT photos, a 1280 px window at 1 dppx that shows WebP"
  if [ "$DO_TIME" != 1 ] || [ "$COUNT" != "$TIME_COUNT" ]; then
    PICS=$(pictures "$COUNT")
    for kind in jpeg responsive; do
      # Only the bytes count here: the build lock stays free for others.
      T=$(NOLOCK=1 timed "$kind" "$PICS")
      echo "$kind build   ${T% *} s wall ${T#* } s CPU"
    done
  fi
  check jpeg "$COUNT"
  check responsive "$COUNT"
  python3 "$ROOT/bench/responsive_bytes.py" "$(album jpeg "$COUNT")" "$(album responsive "$COUNT")" |
    sed "s|$OUT/base-||; s|/Albums/| |; s|^ratio second / first|responsive / JPEG-only|; \$s|\$|   (target <= 0.70)|"
  echo "(a browser without WebP, for comparison: responsive / JPEG-only $(python3 "$ROOT/bench/responsive_bytes.py" --no-webp \
    "$(album jpeg "$COUNT")" "$(album responsive "$COUNT")" | sed -n 's/^ratio second \/ first: //p'))"
fi
