#!/usr/bin/env bash
# check-package.sh: on a machine of its own (run as root, e.g. in ../shared/tools/fresh-check),
# builds both Debian packages, regsim-nox (without windows) and regsim, checks them with
# lintian, and for each: installs it with apt (regsim takes the place of regsim-nox, which
# conflicts with it), has mbpoll read the installed example through the installed regsim,
# purges it and checks that none of its files stay.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh --test
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
nox="$(scripts/package.sh build-deb-nox -DREGSIM_GUI=OFF | tail -1)"
gui="$(scripts/package.sh build-deb | tail -1)"
# Hardening tags (no fortify, no bindnow, no relro, no pie) and every error or warning.
report="$(lintian --pedantic --suppress-tags possible-documentation-but-no-doc-base-registration "$nox" "$gui" 2>&1 |
  grep -v 'running with root privileges' || true)"
echo "lintian: ${report:-clean}"
if grep -qE '^[EW]:|hardening' <<< "$report"; then exit 1; fi

served() {
  local port=15020 work emulator answer=""
  work="$(mktemp -d)"
  (cd "$work" && exec regsim --headless /usr/share/doc/regsim/examples/plant.RSIM 1 "$port") &
  emulator=$!
  for _ in $(seq 100); do
    if answer="$(mbpoll -m tcp -p "$port" -a 1 -r 2 -c 3 -1 127.0.0.1 2>/dev/null)"; then break; fi
    sleep 0.1
  done
  kill -TERM "$emulator"
  wait "$emulator"
  echo "$answer" | grep -q '^\[2\]:[[:space:]]*1450$' || { echo "the example was not read: $answer" >&2; exit 1; }
  # Headless, it keeps no recent-projects list.
  [ ! -e "$HOME/.config/regsim/recent.ini" ] || { echo "the headless emulator wrote recent.ini" >&2; exit 1; }
  echo "mbpoll read the installed example"
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

apt-get install -y "$nox"
regsim --version && regrelay --version && regprobe --version && regplant --version
windowless="$(regsim --view-request 2>&1 || true)"
grep -q 'no windows' <<< "$windowless" || { echo "regsim-nox should have no windows: $windowless" >&2; exit 1; }
served
apt-get install -y "$gui"
installed regsim-nox && { echo "regsim was installed beside regsim-nox" >&2; exit 1; }
ldd "$(command -v regsim)" | grep -q libQt6Widgets
served

for package in regsim regsim-nox; do
  apt-get install -y "$([ $package = regsim ] && echo "$gui" || echo "$nox")"
  files="$(dpkg -L "$package")"
  apt-get purge -y "$package"
  left=""
  while read -r f; do [ -f "$f" ] && left+="$f "; done <<< "$files"
  [ -z "$left" ] || { echo "$package left behind: $left" >&2; exit 1; }
  echo "$package removed without leftovers"
done
