#!/usr/bin/env bash
# Installs every Debian package Pictavo needs to build, test and benchmark.
# Safe to run again: it only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libfmt-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev zlib1g-dev
  libopenjp2-7-dev libtiff-dev libexif-dev
  liblcms2-dev libwebp-dev
  libheif-dev libheif-examples
  imagemagick netpbm libimage-exiftool-perl tidy
  chromium
  pure-ftpd curl
  libssl-dev python3-pyftpdlib python3-openssl
  libssh-dev openssh-server libsecret-1-dev gnome-keyring dbus-daemon lftp
  qt6-base-dev xvfb xauth
  libqscintilla2-qt6-dev
  scdoc librsvg2-bin desktop-file-utils appstream shared-mime-info lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
