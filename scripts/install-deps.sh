#!/usr/bin/env bash
# install-deps.sh [--nox | --package | --test]: installs the Debian packages a task needs.
#   (none)     building and running the programs with their windows (scripts/run-example.sh
#              with a display)
#   --nox      building and running them without windows, without Qt (scripts/run-example.sh
#              without a display)
#   --package  --nox and what scripts/package.sh needs for regsim-nox (the container's
#              build stage)
#   --test     everything scripts/test.sh needs: the above, the test frameworks, the
#              third-party Modbus peers, a virtual X server, podman, clang, the packaging
#              tools and git (for the layout check, which reads the tracked files)
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail
nox=(g++ cmake ninja-build pkg-config gettext liblua5.4-dev libssl-dev libpcap-dev libcpp-httplib-dev nlohmann-json3-dev)
windows=(qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev)
case "${1:-}" in
  "") packages=("${nox[@]}" "${windows[@]}") ;;
  --nox) packages=("${nox[@]}") ;;
  --package) packages=("${nox[@]}" dpkg-dev file) ;;
  --test)
    packages=("${nox[@]}" "${windows[@]}"
      build-essential clang-format clang libclang-rt-dev file dpkg-dev lintian
      git
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth xdotool x11-utils imagemagick tidy
      python3 python3-pytest python3-pymodbus python3-serial python3-serial-asyncio python3-cryptography mbpoll
      podman runc catatonit netavark aardvark-dns iptables mmdebstrap python3-yaml
      tshark openssl libmodbus-dev systemd)
    ;;
  *) echo "install-deps.sh: unknown argument '$1' (use --nox, --package or --test)" >&2; exit 2 ;;
esac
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
