#!/bin/sh
# The container's main program: the headless emulator, started with exec so that it is
# the container's process 1 and takes SIGTERM itself.
#
# Arguments, when given, go to `regsim --headless` as they are. Otherwise the environment
# says what to serve: REGSIM_PROJECT (else the one .RSIM file in /projects, else a new
# project), REGSIM_UNIT (default 1) and REGSIM_PORT (default 502).
set -eu
if [ $# -gt 0 ]; then
  exec regsim --headless "$@"
fi
port=${REGSIM_PORT:-502}
# The emulator's user may listen below 1024 only where the container lowers this limit.
first=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 0)
if [ "$port" -lt "$first" ]; then
  echo "regsim-entrypoint: port $port is below net.ipv4.ip_unprivileged_port_start ($first);" \
    "run the container with --sysctl net.ipv4.ip_unprivileged_port_start=$port" >&2
fi
project=${REGSIM_PROJECT:-}
if [ -z "$project" ]; then
  for file in /projects/*.RSIM; do
    [ -f "$file" ] || continue
    if [ -n "$project" ]; then
      echo "regsim-entrypoint: several projects in /projects; set REGSIM_PROJECT to the one to serve" >&2
      exit 2
    fi
    project=$file
  done
fi
if [ -z "$project" ]; then
  exec regsim --headless --port "$port"
fi
exec regsim --headless "$project" "${REGSIM_UNIT:-1}" "$port"
