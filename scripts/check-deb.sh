#!/usr/bin/env bash
# Installs the Debian package as a user would (apt resolves its
# dependencies), builds the sample album with the installed pictavo-cli in a
# scratch home folder, then removes the package again.
#   scripts/check-deb.sh out/pkg-release/pictavo_*.deb
set -euo pipefail
deb=$(realpath "$1")
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq pictavo >/dev/null' EXIT
scratch=$(mktemp -d)
page=$(cd "$scratch" && HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" \
  XDG_DATA_HOME="$scratch/.local/share" /usr/bin/pictavo-cli build --album "Demo Default" | tail -1)
[ -f "$page" ] || { echo "check-deb: the installed pictavo-cli made no album ($page)" >&2; exit 1; }
[ -x /usr/bin/pictavo ] || { echo "check-deb: the package has no desktop program" >&2; exit 1; }
[ -f /usr/share/applications/org.pictavo.Pictavo.desktop ] ||
  { echo "check-deb: the package has no desktop entry" >&2; exit 1; }
echo "check-deb: $(basename "$deb") installs and builds $page"
rm -rf "$scratch"
