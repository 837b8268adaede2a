#!/usr/bin/env bash
# Sets everything up, builds, and runs the emulator on the example project: unit 1 on
# Modbus TCP port 1502 (override with PORT=...), serving by itself after two seconds.
# With a display (DISPLAY or WAYLAND_DISPLAY set) it opens its window; otherwise it builds
# the programs without windows (no Qt to install), runs headless and prints its log.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DREGSIM_TESTS=OFF -DREGSIM_BENCH=OFF)
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  scripts/install-deps.sh
  scripts/build.sh build-example "${options[@]}" -DREGSIM_GUI=ON
  exec build-example/bin/regsim --view-request examples/plant.RSIM 1 "${PORT:-1502}"
fi
scripts/install-deps.sh --nox
scripts/build.sh build-example "${options[@]}" -DREGSIM_GUI=OFF
exec build-example/bin/regsim --headless --view-request examples/plant.RSIM 1 "${PORT:-1502}"
