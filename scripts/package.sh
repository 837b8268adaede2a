#!/usr/bin/env bash
# package.sh [DIR [cmake options...]]: builds the Debian package regsim_<version>_<arch>.deb
# in DIR (default build-deb), installed below /usr, stripped of its debug information.
# -DREGSIM_GUI=OFF packages the programs without windows.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-build-deb}"
[ $# -gt 0 ] && shift
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DREGSIM_TESTS=OFF -DREGSIM_BENCH=OFF "$@"
cd "$dir"
cpack -G DEB >/dev/null
ls "$PWD"/regsim_*.deb
