#!/usr/bin/env bash
# Install the Debian packages that building, running and testing tarvo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  liblua5.1-0-dev libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev
  libfreetype-dev zlib1g-dev libgl-dev libglu1-mesa-dev
  # running and testing: a virtual X display with Mesa's software GL,
  # input injection, fonts, real ZIP writers, the sanitizer and leak checker
  xvfb xauth xdotool x11-utils libgl1-mesa-dri fonts-dejavu-core zip unzip python3 valgrind
  # benchmarks: a reference bit library for the same Lua state
  lua-bitop
)

# --if-needed: do nothing when every package is already installed.
if [ "${1:-}" = "--if-needed" ]; then
  missing=$(dpkg-query -W -f='${Status} ${Package}\n' "${packages[@]}" 2>&1 | grep -v '^install ok installed' || true)
  [ -z "$missing" ] && exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
