#!/usr/bin/env bash
# Load benchmark of the headless emulator beside reference servers, in one run:
# FC3 of 125 registers with 1 and 16 connections, requests per second and p50/p99
# latency, against libmodbus (thread per client), pymodbus and a canned-reply floor.
# "View request" stays off. Usage: bench/run-load.sh  (settings: see run-peers.sh --help)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
peers="${PEERS:-$root/../shared/bench/run-peers.sh}"
[ -x "$peers" ] || { echo "run-load.sh: peer bench not found at $peers (set PEERS)" >&2; exit 2; }
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DREGSIM_TESTS=OFF -DREGSIM_BENCH=OFF
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The emulator keeps its recent list per user: keep the bench's out of the user's.
export XDG_CONFIG_HOME="$work"
ONLY="${ONLY:-lm-threads lm-select pymodbus canned-threads ours}" \
OURS="exec '$root/build-release/bin/regsim' --headless --port {port}" OURS_UNIT=1 \
    bash "$peers"
