#!/usr/bin/env bash
# System calls of the headless emulator per Modbus request: sends a fixed number of FC3
# reads of 125 registers from C connections and prints the calls per request.
# Usage: bench/syscalls-per-request.sh [REGSIM] [CONNECTIONS] [REQUESTS]
#   REGSIM defaults to build/bin/regsim; CONNECTIONS 16; REQUESTS 20000.
#   TRACER=strace (default): `strace -c -f`, its table with the calls per request beside
#     each row. It slows every call down, so a connection that polls before it sleeps
#     polls far fewer times than it would.
#   TRACER=perf: counts the calls at the system's trace points (`perf stat`, as root),
#     which leaves the timing as it is.
# The load generator comes from the peer bench (PEERS, as in run-load.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
regsim="${1:-$root/build/bin/regsim}"
conns="${2:-16}"
requests="${3:-20000}"
tracer="${TRACER:-strace}"
peers="$(dirname "${PEERS:-$root/../shared/bench/run-peers.sh}")"
command -v "$tracer" >/dev/null || { echo "syscalls-per-request.sh: $tracer is not installed" >&2; exit 2; }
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
wait_serving() {
    for _ in $(seq 100); do
        "$work/mbload" -p "$port" -n 1 >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

if [ "$tracer" = perf ]; then
    "$regsim" --headless --port "$port" >"$work/regsim.log" 2>&1 &
    pid=$!
    wait_serving
    events=raw_syscalls:sys_enter
    for call in recvfrom sendto poll futex sched_yield clock_gettime; do
        events="$events,syscalls:sys_enter_$call"
    done
    perf stat -x, -e "$events" -p "$pid" -o "$work/perf.txt" -- \
        "$work/mbload" -p "$port" -c "$conns" -n "$requests" -d 120
    awk -F, -v n="$requests" '$3 ~ /sys_enter/ {
        name = $3; sub(/^.*sys_enter_?/, "", name); if (name == "") name = "all calls"
        printf "%-14s %10d   %.3f per request\n", name, $1, $1 / n }' "$work/perf.txt"
    exit 0
fi

strace -c -f -o "$work/strace.txt" "$regsim" --headless --port "$port" >"$work/regsim.log" 2>&1 &
tracer_pid=$!
for _ in $(seq 100); do
    pid="$(pgrep -P "$tracer_pid" || true)"
    [ -n "$pid" ] && break
    sleep 0.2
done
wait_serving
# The probe above made one request of its own.
"$work/mbload" -p "$port" -c "$conns" -n "$requests" -d 120
# strace passes no signal on by itself: stop the emulator, and strace ends with it.
kill -INT "$pid"
wait "$tracer_pid" || true
pid=""
awk -v n="$((requests + 1))" '
    /^ *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+/ { printf "%s   %.3f per request\n", $0, $4 / n; next }
    { print }' "$work/strace.txt" | head -12
