#!/usr/bin/env bash
# build.sh [--deb FILE] [--base IMAGE] [--rebuild-base] [--jobs N] [--tag NAME]
#
# Builds the container image of the headless emulator, localhost/regsim:VERSION (and
# :latest): deploy/container/Containerfile builds the package regsim-nox from this source
# tree in a build stage and installs it in a clean one, or installs the package given.
#
# No image registry is reachable from our machines, so the Debian 12 base image is made
# here too: mmdebstrap lays out a minimal root file system from this machine's apt
# sources (without manuals, documentation or translations, like debian:12-slim), and
# `podman import` turns it into localhost/regsim-base:12, kept for later builds. On a
# machine that reaches a registry, --base docker.io/library/debian:12 does the same, and
# so does `podman build -f deploy/container/Containerfile .` alone.
#
#   --deb FILE        install this package (regsim-nox, or regsim) instead of building one
#   --base IMAGE      the base image to build on, instead of localhost/regsim-base:12
#   --rebuild-base    make localhost/regsim-base:12 again even if it exists
#   --jobs N          compile jobs of the build stage (default 4)
#   --tag NAME        the image's name (default localhost/regsim)
#
# Runs as root (mmdebstrap and rootful podman). On a machine like our CI's, point
# CONTAINERS_CONF at deploy/container/containers.conf first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
deb="" base="" rebuild=0 jobs=4 tag=localhost/regsim
while [ $# -gt 0 ]; do
  case "$1" in
    --deb) deb="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --rebuild-base) rebuild=1; shift ;;
    --jobs) jobs="$2"; shift 2 ;;
    --tag) tag="$2"; shift 2 ;;
    *) echo "build.sh: unknown argument '$1' (see the head of $0)" >&2; exit 2 ;;
  esac
done
say() { echo "build.sh: $*" >&2; }

if [ -n "$deb" ]; then
  version="$(dpkg-deb -f "$deb" Version)"
else
  version="$(sed -n 's/^project(Regsim VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
fi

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

pull=()
[ "$base" != "$own_base" ] || pull=(--pull=never)
# Docker's format keeps the image's health check, which OCI images cannot carry.
build=(podman build "${pull[@]}" --format docker --build-arg "BASE=$base" --tag "$tag:$version" --tag "$tag:latest"
  -f deploy/container/Containerfile)
if [ -n "$deb" ]; then
  # A context of the given package and the entry point alone.
  context="$(mktemp -d)"
  trap 'rm -rf "$context" ${work:+"$work"}' EXIT
  mkdir -p "$context/deploy/container"
  cp "$here/Containerfile" "$here/entrypoint.sh" "$context/deploy/container/"
  cp "$deb" "$context/regsim.deb"
  say "building $tag:$version on $base from $deb"
  (cd "$context" && "${build[@]}" --build-arg PACKAGE=given . >&2)
else
  say "building $tag:$version on $base from the source tree"
  (cd "$root" && "${build[@]}" --build-arg PACKAGE=source --build-arg "JOBS=$jobs" . >&2)
fi
echo "$tag:$version"
