#!/usr/bin/env bash
# bench_fleet_start.sh [BUILD_DIR] [UNITS]: how long the dispatcher takes from its start
# until its front port serves, with UNITS emulators (100 by default), once with the
# one-second pause after each start and once starting each emulator as soon as the one
# before listens (StartWhenListening). Every process is stopped by its PID at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
units="${2:-100}"
for program in regsim regrelay; do
    [ -x "$build/bin/$program" ] || { echo "no $build/bin/$program: build first" >&2; exit 2; }
done
work="$(mktemp -d /tmp/bench-fleet.XXXXXX)"
relay=""
cleanup() {
    [ -n "$relay" ] && kill "$relay" 2>/dev/null && wait "$relay" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
printf "[Project]\r\nTcpIpPort=502\r\nModbusSlave=1\r\nNumRegisters=1000\r\nNumBits=500\r\nScriptEnabled=FALSE\r\nGatewayEnabled=FALSE\r\n" >"$work/unit.RSIM"
printf 'No;Value;Word;DWord;Float;Hex;Binary;Info\r\n' >"$work/unit.RSIM-R"
printf 'No;Binary;Info\r\n' >"$work/unit.RSIM-B"
: >"$work/relay.RRLY-D"
for ((u = 1; u <= units; u++)); do printf '%d,%s\r\n' "$u" "$work/unit.RSIM" >>"$work/relay.RRLY-D"; done

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
serves() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2)' "$1" 2>/dev/null; }

for pacing in FALSE TRUE; do
    front=$(free_port)
    # Emulator ports above the ephemeral range's usual start are less likely to be taken.
    printf '[Dispatch]\r\nTcpIpPort=%s\r\nRedirectIPPort=%s\r\nStartWhenListening=%s\r\n' \
        "$front" "$((20000 + RANDOM % 20000))" "$pacing" >"$work/relay.RRLY"
    started=$(date +%s.%N)
    "$build/bin/regrelay" --headless "$work/relay.RRLY" >"$work/relay-$pacing.log" 2>&1 &
    relay=$!
    until serves "$front"; do
        kill -0 "$relay" 2>/dev/null || { echo "regrelay ended; see its log:" >&2; cat "$work/relay-$pacing.log" >&2; exit 1; }
        sleep 0.05
    done
    ready=$(date +%s.%N)
    printf 'units=%d StartWhenListening=%s: front port serves after %.1f s\n' "$units" "$pacing" \
        "$(echo "$ready - $started" | bc)"
    kill "$relay"
    wait "$relay" 2>/dev/null || true
    relay=""
done
