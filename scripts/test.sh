#!/usr/bin/env bash
# Sets everything up, then builds and runs every test: a plain build with the
# end-to-end tests, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a
# ThreadSanitizer build of the unit tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
jobs=$(nproc)

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined -DREGSIM_BENCH=OFF
ctest --test-dir build-asan --output-on-failure -j "$jobs"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DREGSIM_BENCH=OFF
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L unit
