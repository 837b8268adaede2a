#!/usr/bin/env bash
# bench_dispatcher.sh [BUILD_DIR]: latency and throughput of one emulator reached through
# the dispatcher, against the same emulator reached directly, in one run of the shared peer
# bench (run-peers.sh and its load generator mbload). Prints the bench's table, then each
# relay's ratios to the emulator reached directly, of p50 latency and of requests per
# second, for each profile and connection count.
#
# The bench's reference relay in its best case (a thread per master, each with backend
# connections of its own, no logic beyond framing) runs in front of the same emulator: what
# one relay hop costs on this machine, whatever the relay does.
#
# Environment: PEERS (the peer bench's run-peers.sh; default ../shared/bench beside the
# project), BEFORE (another build, e.g. of the commit before a change: its dispatcher runs
# in the same run as "dispatcher-before", in front of its own emulator), ONLY (targets;
# default the emulator, the dispatcher, the one before when given and the reference
# relay), and every setting of run-peers.sh (DUR, ROUNDS, CONNS, PROFILES...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
peers="${PEERS:-$root/../shared/bench/run-peers.sh}"
before="${BEFORE:+$(cd "$BEFORE" && pwd)}"
for program in regsim regrelay; do
    for dir in "$build" ${before:+"$before"}; do
        [ -x "$dir/bin/$program" ] || { echo "no $dir/bin/$program: build first" >&2; exit 2; }
    done
done
[ -x "$peers" ] || { echo "no peer bench at $peers (set PEERS)" >&2; exit 2; }

work="$(mktemp -d /tmp/bench-dispatcher.XXXXXX)"
trap 'rm -rf "$work"' EXIT
# One emulator project with room for the largest read (125 registers from 0).
printf '[Project]\r\nTcpIpPort=502\r\nModbusSlave=1\r\nNumRegisters=1000\r\nNumBits=500\r\nScriptEnabled=FALSE\r\nGatewayEnabled=FALSE\r\n' \
    >"$work/bench.RSIM"
# Every register holds 0 (a register file without rows would make each read fail).
awk 'BEGIN { printf "No;Value;Word;DWord;Float;Hex;Binary;Info\r\n";
             for (r = 0; r <= 1000; r++) printf "%d;0;0;0;0;0000;0000000000000000;\r\n", r }' >"$work/bench.RSIM-R"
printf 'No;Binary;Info\r\n' >"$work/bench.RSIM-B"
# The dispatcher's project is written when the bench starts it: its front port is the
# bench's {port}, its emulator gets a port that is free at that moment. The second
# argument is the build whose dispatcher runs.
cat >"$work/relay.sh" <<SCRIPT
#!/usr/bin/env bash
set -eu
cd "$work"
emulator_port=\$(python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])')
printf '[Dispatch]\r\nTcpIpPort=%s\r\nRedirectIPPort=%s\r\nGatewayEnabled=FALSE\r\n' "\$1" "\$emulator_port" >"relay-\$1.RRLY"
printf '1,bench.RSIM\r\n' >"relay-\$1.RRLY-D"
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
exec "\$2/bin/regrelay" --headless "relay-\$1.RRLY"
SCRIPT
chmod +x "$work/relay.sh"

export OURS="exec '$build/bin/regsim' --headless --port {port} '$work/bench.RSIM'"
export OURS_NAME=emulator OURS_UNIT=1
export OURS_RELAY="exec '$work/relay.sh' {port} '$build'"
export OURS_RELAY_NAME=dispatcher OURS_RELAY_BACKEND=none
if [ -n "$before" ]; then
    export EXTRA="dispatcher-before|1||exec '$work/relay.sh' {port} '$before'" WAIT="${WAIT:-30}"
fi
export CHAIN_BACKEND=emulator
export ONLY="${ONLY:-emulator dispatcher${before:+ dispatcher-before} relay-perconn>emulator}"
export CONNS="${CONNS:-1 16}"

"$peers" | tee "$work/table.txt"

echo
echo "relay / emulator direct (same run):"
awk '
    $1 == "emulator" || $1 ~ /^dispatcher/ || $1 ~ />emulator$/ { rps[$1, $2, $3] = $4; p50[$1, $2, $3] = $5; seen[$2 SUBSEP $3] = 1; relay[$1] = $1 != "emulator" }
    END {
        printf "%-22s %-8s %3s %12s %12s\n", "relay", "fc/qty", "C", "p50 ratio", "req/s ratio"
        for (name in relay) {
            if (!relay[name]) continue
            for (key in seen) {
                split(key, k, SUBSEP)
                d = name SUBSEP key; e = "emulator" SUBSEP key
                if (!(d in p50) || !(e in p50) || p50[e] + 0 == 0 || rps[e] + 0 == 0) continue
                printf "%-22s %-8s %3s %12.2f %12.2f\n", name, k[1], k[2], p50[d] / p50[e], rps[d] / rps[e]
            }
        }
    }' "$work/table.txt"
