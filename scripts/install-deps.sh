#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need. Quick when all are present.
set -euo pipefail

packages=(
  build-essential binutils cmake ninja-build ccache pkg-config clang clang-format libclang-rt-dev
  libfmt-dev libspdlog-dev libsdl2-dev libimgui-dev liblua5.1-0-dev lua5.1 libfontconfig-dev
  zlib1g-dev libpng-dev libjpeg-dev libtomlplusplus-dev libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libsoundtouch-dev libssl-dev
  libsndfile1-dev libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri libmspack-dev locales
  libfreetype-dev fonts-dejavu-core libsqlite3-dev python3 xvfb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y \
    --no-install-recommends "${missing[@]}"
fi

# A locale that writes decimals with a comma, for the test that game files read the same under
# any locale (it is skipped without one).
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "de_DE.UTF-8 could not be generated; the locale test will be skipped"
fi
