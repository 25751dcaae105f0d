#!/usr/bin/env bash
# run-build-ab.sh - two pictavo-cli programs side by side on the same album build.
#
#   bench/run-build-ab.sh [--count N] [--rounds R] CLI_A CLI_B
#
#   --count N   the first N photos of the corpus (default 40)
#   --rounds R  A and B run R times each, alternately (default 5)
#
# Environment: CORPUS (default out/bench-data/corpus40), OUT (out/bench/ab), SHARED_BENCH.
#
# The build is the one of ../shared/bench/anchors.sh's `pictavo` tool. Prints every
# run's wall time, CPU seconds and peak memory, the median of each program and the
# ratio B / A, and checks that both made the same pictures and pages byte for byte
# (the album folders compared with cmp). Runs take the build lock so that nobody's
# build disturbs them; on a shared machine trust the ratio, not the absolute times.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SHARED_BENCH=${SHARED_BENCH:-$ROOT/../shared/bench}
CORPUS=${CORPUS:-$ROOT/out/bench-data/corpus40}
OUT=${OUT:-$ROOT/out/bench/ab}
LOCK=/tmp/pictavo-build.lock
COUNT=40
ROUNDS=5
while [ $# -gt 0 ]; do
  case $1 in
    --count) COUNT=$2; shift ;;
    --rounds) ROUNDS=$2; shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ {exit} NR > 1 {sub(/^# ?/, ""); print}' "$0"; exit 0 ;;
    -*) echo "run-build-ab: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
[ $# -eq 2 ] || { echo "usage: run-build-ab.sh [--count N] [--rounds R] CLI_A CLI_B" >&2; exit 2; }
A=$(readlink -f "$1")
B=$(readlink -f "$2")

ls "$CORPUS"/img_0001.* >/dev/null 2>&1 || bash "$SHARED_BENCH/make-corpus.sh" "$CORPUS" "$COUNT"
mkdir -p "$OUT"
PICS=$OUT/pics
. "$ROOT/bench/corpus_lib.sh"
link_first_photos "$CORPUS" "$COUNT" "$PICS"

: >"$OUT/runs.txt"
for ((r = 1; r <= ROUNDS; r++)); do
  for side in A B; do
    cli=$A
    [ "$side" = B ] && cli=$B
    PICTAVO_CLI=$cli flock "$LOCK" /usr/bin/time -f "$side %e %U %S %M" \
      bash "$SHARED_BENCH/anchors.sh" pictavo "$PICS" "$OUT/album-$side" 2>>"$OUT/runs.txt"
  done
done
awk '
  { wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " ($3 + $4); mem[$1] = mem[$1] " " $5
    printf "%s  wall %5.2f s  cpu %5.2f s  peak %6.1f MiB\n", $1, $2, $3 + $4, $5 / 1024 }
  function median(list,   a, n, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    for (s = 0; s < 2; s++) {
      k = s ? "B" : "A"
      w[k] = median(wall[k]); c[k] = median(cpu[k]); m[k] = median(mem[k])
      printf "median %s: wall %.2f s, cpu %.2f s, peak %.1f MiB\n", k, w[k], c[k], m[k] / 1024
    }
    printf "B / A: wall %.3f, cpu %.3f, peak %.3f\n", w["B"] / w["A"], c["B"] / c["A"], m["B"] / m["A"]
  }' "$OUT/runs.txt"

# The same album from both: every picture and page, byte for byte (the records of
# the products hold the times they were written, and differ).
same=1
while IFS= read -r -d '' f; do
  rel=${f#"$OUT/album-A/album/"}
  if ! cmp -s "$f" "$OUT/album-B/album/$rel"; then
    echo "differs: $rel"
    same=0
  fi
done < <(find "$OUT/album-A/album" -type f ! -name .pictavo-products -print0)
[ "$(find "$OUT/album-A/album" -type f | wc -l)" = "$(find "$OUT/album-B/album" -type f | wc -l)" ] || {
  echo "the albums hold different numbers of files"
  same=0
}
[ "$same" = 1 ] && echo "albums identical: $(find "$OUT/album-A/album" -type f | wc -l) files"
