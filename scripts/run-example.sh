#!/usr/bin/env bash
# Sets everything up, builds, and runs the emulator on the example project: unit 1 on
# Modbus TCP port 1502 (override with PORT=...), serving by itself after two seconds.
# With a display (DISPLAY or WAYLAND_DISPLAY set) it opens its window, otherwise it runs
# headless and prints its log.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/regsim --view-request examples/plant.RSIM 1 "${PORT:-1502}"
fi
exec build/bin/regsim --headless --view-request examples/plant.RSIM 1 "${PORT:-1502}"
