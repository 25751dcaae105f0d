# upload_bench_lib.sh - what the upload benchmarks share; sourced, not run.
# Expects: work (a scratch folder), cli (the pictavo-cli to use).

free_port() {  # prints a loopback port nothing listens on
  local candidate
  while :; do
    candidate=$((20000 + RANDOM % 40000))
    (echo >"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || { echo "$candidate"; return; }
  done
}
wait_port() {  # waits until something listens on port $1
  for _ in $(seq 100); do (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.1; done
  echo "nothing listens on port $1"; exit 1
}
seconds_since() { awk -v a="$1" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }

# build_upload_album COUNT DISTINCT: an album of COUNT small pictures, two a page
# (COUNT pictures, COUNT thumbnails, COUNT/2 pages), built in $work/base/Albums/album
# with an upload that fails at once (nothing listens on port 1), so that its resume
# log lists every file of the album, none sent. DISTINCT=1 makes every picture a file
# of its own (a comment in each); 0 copies one picture. Sets `script` (the resume log).
build_upload_album() {
  local count=$1 distinct=$2 i
  mkdir -p "$work/pics" "$work/tpl" "$work/base/Templates"
  convert -size 64x48 gradient:red-blue "$work/pics/p0000.jpg"
  for i in $(seq 1 $((count - 1))); do
    if [ "$distinct" = 1 ]; then
      convert "$work/pics/p0000.jpg" -set comment "picture $i" "$(printf "%s/pics/p%04d.jpg" "$work" "$i")"
    else
      cp "$work/pics/p0000.jpg" "$(printf "%s/pics/p%04d.jpg" "$work" "$i")"
    fi
  done
  cat >"$work/tpl/Bench.html" <<'TPL'
<html><head><title>{PageTitle}</title></head><body>
<!--body_start-->
<a href="{FileUrl}"><img src="{ThumbUrl}"></a>
<!--body_end-->
</body></html>
TPL
  printf '[Options]\r\nBaseFolder=%s\r\n' "$work/base" >"$work/pictavo.ini"
  export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  set +e
  "$cli" build --ini "$work/pictavo.ini" Settings.PictureFolder="$work/pics" \
    Settings.Template="$work/tpl/Bench.html" Settings.OutputDir=album Settings.MaxImages=2 \
    --upload Upload.Host=127.0.0.1:1 Upload.UserId=bench Upload.Password=bench-pw \
    Upload.HtmlFolder=pictavo Upload.MediaFolder=pictavo Upload.PassiveMode=1 >"$work/build.log" 2>&1
  set -e
  script="$work/base/Albums/album/index1.ftp"
  [ -f "$script" ] || script=$(ls "$work"/base/Albums/album/*.ftp | head -1)
}

# start_pure_ftpd [OPTION...]: a pure-ftpd for the user bench (password bench-pw)
# with its home in $work/ftp/home, on a free loopback port, given OPTIONs besides.
# Sets `server_port` and `server_pid`.
start_pure_ftpd() {
  local uid gid chroot hash
  mkdir -p "$work/ftp/home"
  if [ "$(id -u)" = 0 ]; then uid=65534; gid=65534; chown "$uid:$gid" "$work/ftp/home"; chroot=(-A);
  else uid=$(id -u); gid=$(id -g); chroot=(); fi
  hash=$(perl -e 'print crypt($ARGV[0], q($6$pictavobench$))' bench-pw)
  echo "bench:$hash:$uid:$gid::$work/ftp/home/./::::::::::::" >"$work/ftp/passwd"
  pure-pw mkdb "$work/ftp/pdb" -f "$work/ftp/passwd" >/dev/null
  server_port=$(free_port)
  setsid pure-ftpd -S "127.0.0.1,$server_port" -l "puredb:$work/ftp/pdb" -E -H -4 "$@" \
    "${chroot[@]}" >/dev/null 2>&1 &
  server_pid=$!
  wait_port "$server_port"
}
