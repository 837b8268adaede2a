#!/usr/bin/env bash
# System calls of the headless emulator per Modbus request: runs it under `strace -c -f`,
# sends a fixed number of FC3 reads of 125 registers from C connections, stops it and
# prints strace's table with the calls per request beside each row.
# Usage: bench/syscalls-per-request.sh [REGSIM] [CONNECTIONS] [REQUESTS]
#   REGSIM defaults to build/bin/regsim; CONNECTIONS 16; REQUESTS 20000.
# The load generator comes from the peer bench (PEERS, as in run-load.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
regsim="${1:-$root/build/bin/regsim}"
conns="${2:-16}"
requests="${3:-20000}"
peers="$(dirname "${PEERS:-$root/../shared/bench/run-peers.sh}")"
command -v strace >/dev/null || { echo "syscalls-per-request.sh: strace is not installed" >&2; exit 2; }
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
gcc -O2 -pthread -o "$work/mbload" "$peers/src/mbload.c"
export XDG_CONFIG_HOME="$work"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
strace -c -f -o "$work/strace.txt" "$regsim" --headless --port "$port" >"$work/regsim.log" 2>&1 &
tracer=$!
for _ in $(seq 100); do
    pid="$(pgrep -P "$tracer" || true)"
    [ -n "$pid" ] && "$work/mbload" -p "$port" -n 1 >/dev/null 2>&1 && break
    sleep 0.2
done
# The probe above made one request of its own.
"$work/mbload" -p "$port" -c "$conns" -n "$requests" -d 120
# strace passes no signal on by itself: stop the emulator, and strace ends with it.
kill -INT "$pid"
wait "$tracer" || true
pid=""
awk -v n="$((requests + 1))" '
    /^ *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+/ { printf "%s   %.3f per request\n", $0, $4 / n; next }
    { print }' "$work/strace.txt" | head -12
