#!/usr/bin/env bash
# build.sh [--deb FILE] [--base IMAGE] [--rebuild-base] [--build-dir DIR] [--tag NAME]
#
# Builds the container image of the headless emulator, localhost/regsim:VERSION (and
# :latest), from our Debian package built without windows.
#
# No image registry is reachable from our machines, so the Debian 12 base image is made
# here too: mmdebstrap lays out a minimal root file system from this machine's apt
# sources (without manuals, documentation or translations, like debian:12-slim), and
# `podman import` turns it into localhost/regsim-base:12, kept for later builds. On a
# machine that reaches a registry, --base docker.io/library/debian:12 does the same.
#
#   --deb FILE        the package to install (default: scripts/package.sh builds one
#                     without windows in DIR)
#   --base IMAGE      the base image to build on, instead of localhost/regsim-base:12
#   --rebuild-base    make localhost/regsim-base:12 again even if it exists
#   --build-dir DIR   where the package is built (default build-container)
#   --tag NAME        the image's name (default localhost/regsim)
#
# Runs as root (mmdebstrap and rootful podman). On a machine like our CI's, point
# CONTAINERS_CONF at deploy/container/containers.conf first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
deb="" base="" rebuild=0 build_dir="$root/build-container" tag=localhost/regsim
while [ $# -gt 0 ]; do
  case "$1" in
    --deb) deb="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --rebuild-base) rebuild=1; shift ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --tag) tag="$2"; shift 2 ;;
    *) echo "build.sh: unknown argument '$1' (see the head of $0)" >&2; exit 2 ;;
  esac
done
say() { echo "build.sh: $*" >&2; }

if [ -z "$deb" ]; then
  say "building the package without windows in $build_dir"
  deb="$("$root/scripts/package.sh" "$build_dir" -DREGSIM_GUI=OFF | tail -1)"
fi
version="$(dpkg-deb -f "$deb" Version)"

own_base=localhost/regsim-base:12
if [ -z "$base" ]; then
  base=$own_base
  if [ "$rebuild" = 1 ] || ! podman image exists "$base"; then
    sources=()
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && grep -qE '^[[:space:]]*(deb|Types:|URIs:)' "$f" && sources+=("$f")
    done
    [ ${#sources[@]} -gt 0 ] || { say "no apt sources in /etc/apt"; exit 1; }
    # A mirror that serves an older snapshot needs this machine's date checks.
    options=()
    cvu="" cdate=""
    eval "$(apt-config shell cvu Acquire::Check-Valid-Until cdate Acquire::Check-Date)"
    [ -z "$cvu" ] || options+=("--aptopt=Acquire::Check-Valid-Until \"$cvu\"")
    [ -z "$cdate" ] || options+=("--aptopt=Acquire::Check-Date \"$cdate\"")
    # Our package's documentation (with the examples) and translations stay.
    for keep in doc/*/copyright doc/regsim/* locale/*/LC_MESSAGES/regsim.mo locale/*/LC_MESSAGES/regrelay.mo \
      locale/*/LC_MESSAGES/regprobe.mo locale/*/LC_MESSAGES/regplant.mo; do
      options+=("--dpkgopt=path-include=/usr/share/$keep")
    done
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    say "making the base image $base with mmdebstrap"
    mmdebstrap --variant=apt --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr \
      --dpkgopt=path-exclude=/usr/share/man/* --dpkgopt=path-exclude=/usr/share/info/* \
      --dpkgopt=path-exclude=/usr/share/doc/* --dpkgopt=path-exclude=/usr/share/locale/* \
      "${options[@]}" bookworm "$work/root.tar" "${sources[@]}" >&2
    podman import --message "Debian 12 from mmdebstrap" "$work/root.tar" "$base" >/dev/null
  fi
fi

context="$(mktemp -d)"
trap 'rm -rf "$context" ${work:+"$work"}' EXIT
cp "$here/Containerfile" "$here/entrypoint.sh" "$context/"
cp "$deb" "$context/regsim.deb"
pull=()
[ "$base" != "$own_base" ] || pull=(--pull=never)
say "building $tag:$version on $base"
# Docker's format keeps the image's health check, which OCI images cannot carry.
podman build "${pull[@]}" --format docker --build-arg "BASE=$base" --tag "$tag:$version" --tag "$tag:latest" \
  "$context" >&2
echo "$tag:$version"
