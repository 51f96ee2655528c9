#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build of everything, then an
# ASan+UBSan build of the non-GUI libraries and their tests.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/utf8-locale.sh
./scripts/setup

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/trovex-ccache}"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTROVEX_SANITIZE=ON -DTROVEX_GUI=OFF -DTROVEX_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

status=0
echo "== tests (normal build)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 || status=1
echo "== tests (ASan+UBSan build)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 || status=1
exit $status
