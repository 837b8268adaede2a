#!/usr/bin/env bash
# Sets everything up, then checks the layout and the layers of the sources and builds and
# runs every test, warnings being errors: a plain build with the end-to-end tests, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the unit
# tests, and, where clang is installed, the fuzz targets for a few seconds each. The
# windows, and the container image under podman, are built and tested in the plain build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh --test
jobs=$(nproc)

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Every tracked source as .clang-format lays it out (clang-format -i FILE mends one).
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  echo "Not a git checkout: the layout of the sources is not checked." >&2
fi
# Libraries link only downwards, and the README draws their links as they are.
scripts/layers.py --check README.md

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREGSIM_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs" -LE container
# The container image and a plant of emulators under podman, once, on their own.
ctest --test-dir build --output-on-failure -L container

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined -DREGSIM_BENCH=OFF -DREGSIM_WERROR=ON \
  -DREGSIM_GUI=OFF
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE container

if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S "$root" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREGSIM_FUZZ=ON \
    -DSANITIZE=address,undefined -DREGSIM_TESTS=OFF -DREGSIM_BENCH=OFF -DREGSIM_WERROR=ON -DREGSIM_GUI=OFF >/dev/null
  cmake --build build-fuzz --target fuzz_targets
  ctest --test-dir build-fuzz --output-on-failure -L fuzz
else
  echo "No clang++: the fuzz targets are not run." >&2
fi

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DREGSIM_BENCH=OFF -DREGSIM_WERROR=ON -DREGSIM_GUI=OFF
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L unit
