#!/usr/bin/env bash
# package.sh [DIR [cmake options...]]: builds the Debian package regsim_<version>_<arch>.deb
# in DIR (default build-deb), installed below /usr, stripped of its debug information and
# built with the hardening flags of dpkg-buildflags. -DREGSIM_GUI=OFF builds
# regsim-nox_<version>_<arch>.deb instead: the programs without windows and without Qt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-build-deb}"
[ $# -gt 0 ] && shift
# What Debian's own packages are built with: fortified sources, stack protector, PIE, full
# RELRO with immediate binding. The map keeps the build folder out of the binaries.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_APPEND="-ffile-prefix-map=$root=." \
  DEB_CXXFLAGS_MAINT_APPEND="-ffile-prefix-map=$root=." dpkg-buildflags --get "$1"; }
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DREGSIM_TESTS=OFF -DREGSIM_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "$@"
cd "$dir"
rm -f regsim_*.deb regsim-nox_*.deb
cpack -G DEB >/dev/null
ls "$PWD"/regsim*_*.deb
