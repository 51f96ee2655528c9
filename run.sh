#!/usr/bin/env bash
# Sets up, builds and runs Trovex.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/utf8-locale.sh
./scripts/setup
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/trovex-ccache}"
# Paths relative to the checkout, so that another clone (CI's) reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec ./scripts/run-program "$@"
