#!/usr/bin/env bash
# Installs, only when missing, every Debian package the build and the tests need.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format git python3
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine64 xvfb xdotool imagemagick
  nlohmann-json3-dev libgtest-dev googletest libssl-dev libbenchmark-dev
  fonts-noto-cjk fonts-symbola fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
