#!/usr/bin/env bash
# Sets everything up, builds, and runs the emulator headless on the example project:
# unit 1 on Modbus TCP port 1502 (override with PORT=...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/bin/regsim --headless --view-request examples/plant.RSIM 1 "${PORT:-1502}"
