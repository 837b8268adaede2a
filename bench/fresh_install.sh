#!/usr/bin/env bash
# fresh_install.sh [--test]: on a fresh Debian 12 (run as root inside
# ../shared/tools/fresh-check), how much the README's main command installs and how long
# it takes until the example serves: runs scripts/run-example.sh and reads holding
# register 1 of unit 1 on port 1502 with a raw Modbus TCP request (bash's /dev/tcp: no
# client to install). With --test, scripts/install-deps.sh --test runs first, as before
# scripts/test.sh. Prints the packages installed and the seconds to the first answer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
count() { dpkg-query -W -f='${db:Status-Status}\n' | grep -c '^installed$'; }
before=$(count)
start=$(date +%s.%N)
[ "${1:-}" != --test ] || scripts/install-deps.sh --test >/dev/null
PORT=1502 scripts/run-example.sh >/tmp/run-example.log 2>&1 &
example=$!
answer=""
while kill -0 "$example" 2>/dev/null; do
  if exec 3<>/dev/tcp/127.0.0.1/1502; then
    # Transaction 1, unit 1, function 3, register 1, one register.
    printf '\x00\x01\x00\x00\x00\x06\x01\x03\x00\x01\x00\x01' >&3
    answer=$(timeout 2 head -c 11 <&3 | od -An -tx1 | tr -d ' \n') || true
    exec 3>&-
    [ -n "$answer" ] && break
  fi 2>/dev/null
  sleep 0.05
done
end=$(date +%s.%N)
after=$(count)
kill -TERM "$example" 2>/dev/null || true
wait "$example" 2>/dev/null || true
[ -n "$answer" ] || { echo "the example never answered:" >&2; cat /tmp/run-example.log >&2; exit 1; }
echo "answer: $answer"
echo "packages installed: $((after - before)) (of $after)"
echo "seconds to the first served read: $(echo "$end - $start" | bc 2>/dev/null || awk "BEGIN{print $end - $start}")"
