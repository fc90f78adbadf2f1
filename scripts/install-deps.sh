#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pictoweave need.
# Runs apt-get only for what is missing; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-image-formats-plugins qt6-svg-dev libqt6svg6
  xvfb xauth fonts-liberation openbox x11-utils
  libturbojpeg0-dev libpng-dev libgif-dev libtiff-dev libwebp-dev liblcms2-dev libjpeg62-turbo-dev zlib1g-dev
  libheif-dev libjxl-dev
  libgtest-dev
  clang-14 libclang-rt-14-dev
  desktop-file-utils appstream dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
