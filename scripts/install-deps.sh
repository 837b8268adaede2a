#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config gettext clang-format clang libclang-rt-dev
  file dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.4-dev
  qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev
  xvfb xauth xdotool x11-utils imagemagick tidy
  python3 python3-pytest python3-pymodbus python3-serial python3-serial-asyncio mbpoll
  podman runc catatonit netavark aardvark-dns iptables mmdebstrap python3-yaml
  tshark
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

SUDO=()
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Some packages are missing and there is no sudo: as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
"${SUDO[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
