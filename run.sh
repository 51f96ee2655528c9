#!/usr/bin/env bash
# Sets up, builds and runs Trovex.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/utf8-locale.sh
./scripts/setup
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/trovex-ccache}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec ./scripts/run-program "$@"
