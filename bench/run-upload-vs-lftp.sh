#!/usr/bin/env bash
# Publishes an album of 500 files (200 small pictures, their 200 thumbnails
# and 100 pages) to a pure-ftpd server behind DELAY_MS (default 25)
# milliseconds of added delay each way, with Pictavo over two connections
# (pictavo-cli resume, UploadConnections=2, UploadOnlyChanged=1) and with
# lftp over two (mirror -R --parallel=2, passive mode) on the same files and
# the same server, in one run; then changes one picture and publishes again
# with both (Pictavo with its publish manifest, lftp comparing sizes and
# times), printing the ratios Pictavo / lftp and second / first publish.
#
# The delay: netem on the loopback device of a network namespace of its own
# when the kernel has it (the whole run then happens in that namespace);
# otherwise bench/ftp_delay_relay.py, which delays every byte of the control
# connections and of the passive data connections (it rewrites the 227/229
# replies so that the data runs through it too), so both programs see the
# same delay on every connection.
#
# Fails when a file on the server differs from the local one. Needs
# pure-ftpd, perl, ImageMagick and lftp (installed with apt when missing and
# the script runs as root). The timed part takes the build lock so that
# nobody's build disturbs it. BENCH_LOGS=DIR keeps the logs.
set -euo pipefail
cd "$(dirname "$0")/.."
delay=${DELAY_MS:-25}

if ! command -v lftp >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends lftp >/dev/null
  else
    echo "lftp is not installed (scripts/install-deps.sh)"; exit 1
  fi
fi
for program in pure-ftpd pure-pw perl convert python3; do
  command -v "$program" >/dev/null || { echo "$program is not installed (scripts/install-deps.sh)"; exit 1; }
done

# Into a network namespace with netem on its loopback device, when possible.
if [ -z "${UPLOAD_BENCH_NETNS:-}" ] && [ "$(id -u)" = 0 ] &&
   unshare -n sh -c "ip link set lo up && tc qdisc add dev lo root netem delay ${delay}ms" 2>/dev/null; then
  scripts/dev-build.sh pictavo-cli >/dev/null
  exec unshare -n env UPLOAD_BENCH_NETNS=1 bash -c \
    "ip link set lo up && tc qdisc add dev lo root netem delay ${delay}ms && exec \"$PWD/bench/run-upload-vs-lftp.sh\""
fi
if [ -z "${UPLOAD_BENCH_NETNS:-}" ]; then scripts/dev-build.sh pictavo-cli >/dev/null; fi
cli="$PWD/out/dev/bin/pictavo-cli"

work=$(mktemp -d)
pids=()
cleanup() {
  if [ -n "${BENCH_LOGS:-}" ]; then mkdir -p "$BENCH_LOGS" && cp "$work"/*.log "$BENCH_LOGS"/ 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

. bench/upload_bench_lib.sh

# ---- the album: 200 different small pictures, two per page.
build_upload_album 200 1
album_dir=$(dirname "$script")
tr -d '\r' <"$script" | sed -e 's/^;//' >"$work/files.ftp"
files=$(grep -c . "$work/files.ftp")
# lftp's folder: the same files, side by side as Pictavo puts them (the
# album's HTML and media folders are one remote folder).
mkdir -p "$work/lftp-src"
sed 's/=.*//' "$work/files.ftp" | while read -r f; do cp -p "$f" "$work/lftp-src/"; done
echo "album: $files files, $(du -sk "$work/lftp-src" | cut -f1) KiB"

# ---- the server
start_pure_ftpd -c 50 -C 20
pids+=("$server_pid")

if [ -n "${UPLOAD_BENCH_NETNS:-}" ]; then
  how="netem on the loopback device (${delay} ms each way)"
  port=$server_port
else
  how="bench/ftp_delay_relay.py (${delay} ms each way, data connections too)"
  port=$(free_port)
  setsid python3 bench/ftp_delay_relay.py "$port" "$server_port" "$delay" >/dev/null 2>&1 &
  pids+=($!)
  wait_port "$port"
fi

# ---- the timed runs, under the build lock
exec 9>/tmp/pictavo-build.lock
flock 9

printf '[Options]\r\nBaseFolder=%s\r\nUploadConnections=2\r\nUploadOnlyChanged=1\r\n' \
  "$work/base" >"$work/bench.ini"
pictavo_publish() {  # $1 log name; prints the seconds
  local copy="$album_dir/bench.ftp" start
  sed -e "s/=127\.0\.0\.1:1;/=127.0.0.1:$port;/" -e 's/$/\r/' "$work/files.ftp" >"$copy"
  start=$(date +%s%N)
  "$cli" resume --ini "$work/bench.ini" "$copy" >"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log"; exit 1; }
  seconds_since "$start"
}
lftp_publish() {  # $1 log name; prints the seconds
  local start
  start=$(date +%s%N)
  lftp -u bench,bench-pw -p "$port" 127.0.0.1 -e "set ftp:passive-mode on; set ftp:ssl-allow no; \
set net:max-retries 2; set net:reconnect-interval-base 1; set net:timeout 20; \
mirror -R --parallel=2 --no-perms --verbose=1 '$work/lftp-src' lftp; quit" >"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log"; exit 1; }
  seconds_since "$start"
}

pictavo_first=$(pictavo_publish pictavo-first)
lftp_first=$(lftp_publish lftp-first)
pictavo_connections=$(grep -c '^Opening FTP connection' "$work/pictavo-first.log" || true)

# One picture changes (in the album and in lftp's folder alike).
changed=$(sed 's/=.*//' "$work/files.ftp" | awk '!/\/tn_/ && /\.jpg$/ && !found { print; found = 1 }')
sleep 1  # a later time stamp for lftp's comparison
convert -size 64x48 gradient:green-yellow "$changed"
cp -p "$changed" "$work/lftp-src/"
pictavo_second=$(pictavo_publish pictavo-second)
lftp_second=$(lftp_publish lftp-second)
pictavo_sent=$(grep -c '^> STOR ' "$work/pictavo-second.log" || true)
lftp_sent=$(grep -c '^Transferring file' "$work/lftp-second.log" || true)
flock -u 9

# ---- the files on the server
bad=0
while read -r f; do
  name=$(basename "$f")
  for d in pictavo lftp; do
    case "$d/$name" in
      pictavo/*.html) [ -s "$work/ftp/home/$d/$name" ] || { echo "missing: $d/$name"; bad=1; } ;;
      *) cmp -s "$f" "$work/ftp/home/$d/$name" || { echo "$d copy differs: $name"; bad=1; } ;;
    esac
  done
done < <(sed 's/=.*//' "$work/files.ftp")

echo "delay: $how"
printf 'first publish, %d files:\n' "$files"
printf '  Pictavo, 2 connections: %7.2f s (%d opened)\n' "$pictavo_first" "$pictavo_connections"
printf '  lftp mirror -R --parallel=2: %7.2f s\n' "$lftp_first"
awk -v p="$pictavo_first" -v l="$lftp_first" 'BEGIN { printf "  ratio Pictavo / lftp: %.2f\n", p / l }'
printf 'second publish after one changed picture:\n'
printf '  Pictavo: %7.3f s (%d file(s) sent)\n' "$pictavo_second" "$pictavo_sent"
printf '  lftp:    %7.3f s (%d file(s) sent)\n' "$lftp_second" "$lftp_sent"
awk -v p="$pictavo_second" -v l="$lftp_second" 'BEGIN { printf "  ratio Pictavo / lftp: %.2f\n", p / l }'
awk -v a="$pictavo_second" -v b="$pictavo_first" 'BEGIN { printf "  Pictavo second / first: %.1f %%\n", 100 * a / b }'
awk -v a="$lftp_second" -v b="$lftp_first" 'BEGIN { printf "  lftp second / first: %.1f %%\n", 100 * a / b }'
[ "$bad" = 0 ] || exit 1
