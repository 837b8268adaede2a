#!/usr/bin/env bash
# check-package.sh: on a machine of its own (run as root, e.g. in ../shared/tools/fresh-check),
# builds the Debian package, installs it with apt, has mbpoll read the installed example
# through the installed regsim, removes the package and checks that none of its files stay.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
deb="$(CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}" scripts/package.sh build-deb | tail -1)"
apt-get install -y "$deb"
regsim --version
regrelay --version
man -w regsim regrelay 2>/dev/null || true

port=15020
work="$(mktemp -d)"
(cd "$work" && exec regsim --headless /usr/share/doc/regsim/examples/plant.RSIM 1 "$port") &
emulator=$!
answer=""
for _ in $(seq 100); do
  if answer="$(mbpoll -m tcp -p "$port" -a 1 -r 2 -c 3 -1 127.0.0.1 2>/dev/null)"; then break; fi
  sleep 0.1
done
kill -TERM "$emulator"
wait "$emulator"
echo "$answer" | grep -q '^\[2\]:[[:space:]]*1450$' || { echo "the example was not read: $answer" >&2; exit 1; }
echo "mbpoll read the installed example"

files="$(dpkg -L regsim)"
apt-get purge -y regsim
left=""
while read -r f; do [ -f "$f" ] && left+="$f "; done <<< "$files"
[ -z "$left" ] || { echo "left behind: $left" >&2; exit 1; }
echo "removed without leftovers"
