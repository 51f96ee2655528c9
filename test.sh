#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: a normal build of everything,
# then an ASan+UBSan build of everything but the benchmarks (the widget tests included: they
# run nested event loops). Both builds treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/utf8-locale.sh
./scripts/setup

jobs=${TROVEX_JOBS:-$(nproc)} # parallel jobs of the builds and the tests
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/trovex-ccache}"
# Paths relative to the checkout, so that another clone (CI's) reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen

# Our C++ sources: not the build trees, not the fuzz corpora and seeds.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' \
            ':!:*_corpus/*' ':!:*_seeds/*' | while read -r f; do [ -f "$f" ] && echo "$f"; done
    else
        find core store web shops customers account ui app tools tests bench dist \
            \( -name '*_corpus' -o -name '*_seeds' \) -prune -o \
            -type f \( -name '*.cpp' -o -name '*.h' \) -print
    fi
}

# First, so that a misformatted file fails in seconds and by name.
echo "== formatting (clang-format)"
mapfile -t files < <(sources)
if ! out=$(printf '%s\n' "${files[@]}" | xargs -d '\n' clang-format --dry-run -Werror 2>&1); then
    echo "$out" | head -n 60
    echo "== not formatted (run clang-format -i on them):"
    echo "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u
    exit 1
fi
echo "${#files[@]} files formatted"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DTROVEX_SANITIZE=ON -DTROVEX_GUI=ON -DTROVEX_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

status=0
echo "== tests (normal build)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 || status=1
echo "== tests (ASan+UBSan build)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# Leaks inside the system's libraries are suppressed one by one, each with its reason.
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 || status=1
exit $status
