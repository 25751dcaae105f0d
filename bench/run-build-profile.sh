#!/usr/bin/env bash
# run-build-profile.sh - profile a whole album build of pictavo-cli with perf.
#
#   bench/run-build-profile.sh [--count N] [--cli PATH] [--out DIR]
#
#   --count N  the first N photos of the corpus (default 40)
#   --cli      the pictavo-cli to profile (default out/perf-h9/bin/pictavo-cli, built
#              when missing: RelWithDebInfo with frame pointers, under the build lock)
#   --out      where the runs and reports go (default out/bench/profile)
#
# Environment: CORPUS (default out/bench-data/corpus40; made with
# ../shared/bench/make-corpus.sh when missing), SHARED_BENCH.
#
# The build is the one of ../shared/bench/anchors.sh's `pictavo` tool (display copies
# fitted into 800x600, thumbnails into 160x120, quality 80, 20 pictures a page). Runs:
#   1. /usr/bin/time -v: wall, CPU seconds and peak memory (best of two);
#   2. perf record with frame-pointer call chains (low overhead): the timeline of busy
#      cores and the serial phases at the start and the end;
#   3. perf record with DWARF call chains (heavier, but unwinds the image libraries
#      too): the stages, top functions by self and inclusive time.
# Reports: OUT/time.txt, OUT/timeline.txt, OUT/stages.txt. Timings run under the build
# lock so that nobody's build disturbs them.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SHARED_BENCH=${SHARED_BENCH:-$ROOT/../shared/bench}
CORPUS=${CORPUS:-$ROOT/out/bench-data/corpus40}
OUT=$ROOT/out/bench/profile
CLI=$ROOT/out/perf-h9/bin/pictavo-cli
COUNT=40
LOCK=/tmp/pictavo-build.lock
while [ $# -gt 0 ]; do
  case $1 in
    --count) COUNT=$2; shift ;;
    --cli) CLI=$2; shift ;;
    --out) OUT=$2; shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0"; exit 0 ;;
    *) echo "run-build-profile: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
command -v perf >/dev/null || { echo "run-build-profile: perf missing (apt-get install linux-perf)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run-build-profile: /usr/bin/time missing (apt-get install time)" >&2; exit 1; }

ls "$CORPUS"/img_0001.* >/dev/null 2>&1 || bash "$SHARED_BENCH/make-corpus.sh" "$CORPUS" "$COUNT"
if [ ! -x "$CLI" ]; then
  B=$(dirname "$(dirname "$CLI")")
  cmake -S "$ROOT" -B "$B" -G Ninja -DPICTAVO_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer >/dev/null
  flock "$LOCK" cmake --build "$B" -j2 --target pictavo-cli >/dev/null
fi

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
CLI=$(readlink -f "$CLI")
COMM=$(basename "$CLI" | cut -c1-15)  # the samples' program name
PICS=$OUT/pics
. "$ROOT/bench/corpus_lib.sh"
link_first_photos "$CORPUS" "$COUNT" "$PICS"
export PICTAVO_CLI=$CLI
run() { bash "$SHARED_BENCH/anchors.sh" pictavo "$PICS" "$OUT/album" "$@"; }

# 1. time and memory
: >"$OUT/time.txt"
for i in 1 2; do
  flock "$LOCK" /usr/bin/time -f "wall %e s, user %U s, sys %S s, peak %M KiB" \
    bash "$SHARED_BENCH/anchors.sh" pictavo "$PICS" "$OUT/album" 2>>"$OUT/time.txt"
done

# 2. timeline (frame pointers)
flock "$LOCK" perf record -q -F 999 -e cpu-clock -g -o "$OUT/fp.data" -- \
  bash "$SHARED_BENCH/anchors.sh" pictavo "$PICS" "$OUT/album" 2>/dev/null
perf script -i "$OUT/fp.data" -F comm,tid,time,ip,sym,dso 2>/dev/null |
  python3 "$ROOT/bench/perf_shares.py" --comm "$COMM" --freq 999 --bin 50 >"$OUT/timeline.txt"

# 3. stages (DWARF call chains)
flock "$LOCK" perf record -q -F 999 -e cpu-clock --call-graph dwarf,16384 -o "$OUT/dwarf.data" -- \
  bash "$SHARED_BENCH/anchors.sh" pictavo "$PICS" "$OUT/album" 2>/dev/null
perf script -i "$OUT/dwarf.data" -F comm,tid,time,ip,sym,dso 2>/dev/null |
  python3 "$ROOT/bench/perf_shares.py" --comm "$COMM" --freq 999 --bin 100 >"$OUT/stages.txt"

cat "$OUT/time.txt"
sed -n '1,/^## Top functions, self/p' "$OUT/stages.txt"
grep '^serial' "$OUT/timeline.txt"
echo "reports: $OUT/time.txt $OUT/timeline.txt $OUT/stages.txt"
