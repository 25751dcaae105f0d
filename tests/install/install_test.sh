#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR VERSION_TEXT
# Installs BUILD_DIR into a fresh prefix outside both trees, checks what a
# desktop and a shell need from it, then builds the installed sample album
# with the installed pictavo-cli, a home folder of its own and (where mount
# namespaces are allowed) the source and build trees hidden behind empty
# folders, so nothing can be read from them.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
version_text=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
need_file() { [ -f "$prefix/$1" ] || fail "not installed: $1"; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; echo "FAILED: cmake --install" >&2; exit 1; }

# What the installed package holds.
need_file bin/pictavo-cli
need_file "share/pictavo/Settings/Demo Default.alb"
need_file share/pictavo/Templates/Default.html
need_file share/pictavo/Backgrounds/Paper.png
need_file share/pictavo/Samples/Glacier.jpg
need_file share/bash-completion/completions/pictavo-cli
need_file share/doc/pictavo/copyright
[ -e "$prefix/share/pictavo/linux" ] && fail "the desktop files were copied into the program folder"
if grep -q '^PICTAVO_SCDOC:FILEPATH=/' "$build/CMakeCache.txt"; then
  need_file share/man/man1/pictavo-cli.1.gz
  man -l "$prefix/share/man/man1/pictavo-cli.1.gz" >/dev/null 2>&1 || fail "man cannot show pictavo-cli.1.gz"
fi
bash -n "$prefix/share/bash-completion/completions/pictavo-cli" || fail "completion script syntax"

app=org.pictavo.Pictavo
if [ -x "$prefix/bin/pictavo" ]; then
  desktop=$prefix/share/applications/$app.desktop
  metainfo=$prefix/share/metainfo/$app.metainfo.xml
  need_file "share/applications/$app.desktop"
  need_file "share/metainfo/$app.metainfo.xml"
  need_file "share/mime/packages/$app.xml"
  need_file "share/icons/hicolor/scalable/apps/$app.svg"
  grep -q "^Exec=pictavo %F$" "$desktop" || fail "desktop entry Exec"
  grep -q "^Icon=$app$" "$desktop" || fail "desktop entry Icon"
  # Every MIME type the entry opens is inode/directory or one the package defines.
  for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
    [ "$type" = inode/directory ] || grep -q "type=\"$type\"" "$prefix/share/mime/packages/$app.xml" ||
      fail "desktop entry names an undefined MIME type: $type"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
  else
    echo "desktop-file-validate not installed: skipped"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
      { cat "$work/appstream.log"; fail "appstreamcli validate"; }
  else
    echo "appstreamcli not installed: skipped"
  fi
  if command -v update-mime-database >/dev/null; then
    update-mime-database "$prefix/share/mime" 2>"$work/mime.log" || { cat "$work/mime.log"; fail "update-mime-database"; }
    grep -q "pictavo-album:\*\.alb" "$prefix/share/mime/globs2" || fail "no glob for .alb files"
  fi
  QT_QPA_PLATFORM=offscreen "$prefix/bin/pictavo" --version >/dev/null || fail "pictavo --version"
fi

# Version and help of the installed command line.
cli=$prefix/bin/pictavo-cli
"$cli" --version >"$work/version.txt" || fail "pictavo-cli --version"
grep -q "^$version_text (commit [^ )][^ )]*)$" "$work/version.txt" ||
  fail "pictavo-cli --version printed: $(cat "$work/version.txt")"
"$cli" --help >"$work/help.txt" || fail "pictavo-cli --help"
commands=$(sed -n '/^Subcommands:/,/^$/p' "$work/help.txt" | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "pictavo-cli --help lists no commands"
for c in $commands; do
  grep -q "^  pictavo-cli $c " "$work/help.txt" || fail "pictavo-cli --help has no example of $c"
done

# The installed sample album, built by the installed program alone.
home=$work/home
mkdir -p "$home" "$work/run" "$work/hidden"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
run=("$cli" build --album "Demo Default")
if unshare -m --propagation private true 2>/dev/null; then
  # Hide the build tree first: it may lie inside the source tree.
  unshare -m --propagation private bash -c '
    hidden=$1 build=$2 source=$3; shift 3
    mount --bind "$hidden" "$build" && mount --bind "$hidden" "$source" || exit 97
    exec "$@"' _ "$work/hidden" "$build" "$source" "${run[@]}" \
    >"$work/build.log" 2>&1 </dev/null && status=0 || status=$?
  [ "$status" = 97 ] && { echo "FAILED: could not hide the source tree" >&2; exit 1; }
else
  echo "mount namespaces not allowed: the source tree stays visible"
  (cd "$work/run" && "${run[@]}") >"$work/build.log" 2>&1 </dev/null && status=0 || status=$?
fi
if [ "$status" != 0 ]; then
  cat "$work/build.log"
  fail "installed pictavo-cli build exited $status"
else
  contents=$(tail -n 1 "$work/build.log")
  case $contents in
    "$home"/*) [ -f "$contents" ] || fail "contents page not written: $contents" ;;
    *) fail "contents page outside the home folder: $contents" ;;
  esac
  album=$(dirname "$contents")
  pictures=$(find "$album" -type f \( -iname '*.jpg' -o -iname '*.png' \) | wc -l)
  [ "$pictures" -ge 12 ] || fail "the album holds $pictures pictures"
  grep -q "Glacier" "$contents" || grep -rqs "Glacier" "$album" || fail "the album does not show the sample pictures"
  grep -F -q "$source" "$work/build.log" && fail "the build names the source tree"
  [ -f "$home/.local/share/pictavo/Settings/Demo Default.alb" ] ||
    fail "the sample settings were not copied to the user's data folder"
fi

if [ "$failures" != 0 ]; then
  echo "$failures install checks failed"
  exit 1
fi
echo "install checks passed"
