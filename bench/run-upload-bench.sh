#!/usr/bin/env bash
# Uploads a built album of about 500 small files (pages, pictures and
# thumbnails) to a pure-ftpd server on a loopback port, once with Pictavo
# (pictavo-cli resume of the album's resume log) and once with curl sending
# the same files in one invocation (curl -T "{a,b,...}" --ftp-create-dirs),
# in the same run. Prints both times; fails when Pictavo is more than a
# quarter slower than curl, or when a file on the server differs from the
# local one. Needs pure-ftpd, curl, perl and ImageMagick. CURL_TRACE=1
# keeps curl's timed trace in /tmp/upload-bench-curl.log (the curl of this
# system waits about one second before many of its passive data
# connections, which dominates its time).
#
# Then, in the same run and against the same server, through a relay that
# delays every byte by DELAY_MS (default 2) milliseconds each way
# (bench/ftp_delay_relay.py; loopback has no latency for several connections
# to hide, and no traffic shaper is available in a container): the album sent
# over one connection and over two (UploadConnections=1 and 2, each into a
# folder of its own), printing the ratio; and a second publish after one
# picture changed (the publish manifest of the first one in place), which
# must take under 5 % of the first publish's time. MIN_SPEEDUP (default 1.2)
# is the least speed-up two connections must show.
set -euo pipefail
cd "$(dirname "$0")/.."
for program in pure-ftpd pure-pw curl perl convert; do
  command -v "$program" >/dev/null || { echo "$program is not installed (scripts/install-deps.sh)"; exit 1; }
done
scripts/dev-build.sh pictavo-cli >/dev/null
cli="$PWD/out/dev/bin/pictavo-cli"

work=$(mktemp -d)
server_pid=""
cleanup() {
  # BENCH_LOGS=DIR keeps the progress logs of every run there.
  if [ -n "${BENCH_LOGS:-}" ]; then mkdir -p "$BENCH_LOGS" && cp "$work"/*.log "$BENCH_LOGS"/ 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill -- "-$server_pid" 2>/dev/null || kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# ---- the album: 200 small pictures, two per page (200 pictures, 200
# thumbnails, 100 pages: 500 files).
. bench/upload_bench_lib.sh
build_upload_album "${PICTURES:-200}" 0
files=$(grep -c . "$script")
echo "album: $files files"

# ---- the server
start_pure_ftpd
port=$server_port

# ---- Pictavo: the resume log with the server's port
sed -i "s/=127\.0\.0\.1:1;/=127.0.0.1:$port;/" "$script"
cp "$script" "$work/files.ftp"  # the resume deletes the log when it finishes
start=$(date +%s%N)
"$cli" resume --ini "$work/pictavo.ini" "$script" >"$work/pictavo.log"
pictavo=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
connections=$(grep -c '^Opening FTP connection' "$work/pictavo.log")

# ---- curl: the same files in one invocation
list=$(tr -d '\r' <"$work/files.ftp" | sed -e 's/^;//' -e 's/=.*//' | paste -sd, -)
start=$(date +%s%N)
curl -s ${CURL_TRACE:+-v --trace-time} --ftp-create-dirs -T "{$list}" "ftp://bench:bench-pw@127.0.0.1:$port/curl/" 2>"$work/curl.log" || { cat "$work/curl.log"; exit 1; }
[ -z "${CURL_TRACE:-}" ] || cp "$work/curl.log" /tmp/upload-bench-curl.log
curl_time=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')

# ---- the files on the server
bad=0
for f in $(tr -d '\r' <"$work/files.ftp" | sed -e 's/^;//' -e 's/=.*//'); do
  name=$(basename "$f")
  cmp -s "$f" "$work/ftp/home/curl/$name" || { echo "curl copy differs: $name"; bad=1; }
  case "$name" in
    *.html) [ -s "$work/ftp/home/pictavo/$name" ] || { echo "missing: $name"; bad=1; } ;;
    *) cmp -s "$f" "$work/ftp/home/pictavo/$name" || { echo "Pictavo copy differs: $name"; bad=1; } ;;
  esac
done

# ---- one connection against two, and a second publish after one change.
# Each run resumes its own copy of the log (in the album folder, where the
# resumed files must lie) into a folder of its own; its publish manifest
# lies beside that copy.
album_dir=$(dirname "$script")
relay_port=$(free_port)
setsid python3 bench/ftp_delay_relay.py "$relay_port" "$port" "${DELAY_MS:-2}" >/dev/null 2>&1 &
relay_pid=$!
trap 'kill "$relay_pid" 2>/dev/null || true; cleanup' EXIT
wait_port "$relay_port"
run_resume() {  # $1 copy name, $2 remote folder, $3 connections, $4 only changed
  local copy="$album_dir/$1.ftp"
  [ -f "$copy" ] || tr -d '\r' <"$work/files.ftp" | sed -e 's/^;//' \
    -e "s/;pictavo;pictavo;/;$2;$2;/" -e "s/=127\.0\.0\.1:$port;/=127.0.0.1:$relay_port;/" |
    sed 's/$/\r/' >"$copy"
  printf '[Options]\r\nBaseFolder=%s\r\nUploadConnections=%s\r\nUploadOnlyChanged=%s\r\n' \
    "$work/base" "$3" "$4" >"$work/bench.ini"
  local start
  start=$(date +%s%N)
  "$cli" resume --ini "$work/bench.ini" "$copy" >"$work/$1.log"
  awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}
one=$(run_resume one one 1 0)
two=$(run_resume two two 2 1)
two_connections=$(grep -c '^Opening FTP connection' "$work/two.log")
for f in $(tr -d '\r' <"$work/files.ftp" | sed -e 's/^;//' -e 's/=.*//'); do
  name=$(basename "$f")
  case "$name" in
    *.html) ;;
    *) for d in one two; do
         cmp -s "$f" "$work/ftp/home/$d/$name" || { echo "$d-connection copy differs: $name"; bad=1; }
       done ;;
  esac
done
# One picture changes; the same log again, with the manifest of the first run.
changed=$(tr -d '\r' <"$work/files.ftp" | sed -e 's/^;//' -e 's/=.*//' | awk '!/\/tn_/ && /\.jpg$/ && !found { print; found = 1 }')
convert -size 64x48 gradient:green-yellow "$changed"
again=$(run_resume two two 2 1)
again_sent=$(grep -c '^> STOR ' "$work/two.log" || true)
cmp -s "$changed" "$work/ftp/home/two/$(basename "$changed")" || { echo "changed picture not on the server"; bad=1; }

printf 'Pictavo: %.2f s for %d files over %d connection(s)\n' "$pictavo" "$files" "$connections"
printf 'curl:    %.2f s for the same files in one invocation\n' "$curl_time"
awk -v p="$pictavo" -v c="$curl_time" 'BEGIN { printf "ratio Pictavo / curl: %.2f\n", p / c }'
printf 'through a relay with %s ms each way:\n' "${DELAY_MS:-2}"
printf 'one connection:  %.2f s\n' "$one"
printf 'two connections: %.2f s (%d opened)\n' "$two" "$two_connections"
awk -v a="$one" -v b="$two" 'BEGIN { printf "speed-up of two connections over one: %.2f\n", a / b }'
printf 'second publish after one changed picture: %.3f s, %d file(s) sent\n' "$again" "$again_sent"
awk -v a="$again" -v b="$two" 'BEGIN { printf "second publish / first publish: %.1f %%\n", 100 * a / b }'
[ "$bad" = 0 ] || exit 1
if awk -v a="$again" -v b="$two" 'BEGIN { exit !(a > b * 0.05) }'; then
  echo "the second publish took 5 % or more of the first"
  exit 1
fi
if awk -v a="$one" -v b="$two" -v m="${MIN_SPEEDUP:-1.2}" 'BEGIN { exit !(a / b < m) }'; then
  echo "two connections are not faster than one by ${MIN_SPEEDUP:-1.2}"
  exit 1
fi
if awk -v p="$pictavo" -v c="$curl_time" 'BEGIN { exit !(p > c * 1.25) }'; then
  echo "Pictavo is slower than curl"
  exit 1
fi
