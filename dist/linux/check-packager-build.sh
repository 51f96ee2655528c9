#!/usr/bin/env bash
# A packager's configuration: the programs alone, without the tests, the benchmarks and our
# servers, must not look for GoogleTest, Google Benchmark, cpp-httplib or libsodium.
# Usage: check-packager-build.sh SOURCE OUT
set -euo pipefail
source=$1 out=$2
rm -rf "$out"
cmake -S "$source" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTROVEX_BUILD_TESTS=OFF \
  -DTROVEX_BUILD_BENCH=OFF -DTROVEX_BUILD_SERVERS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
fail=0
cache=$out/CMakeCache.txt
for found in HTTPLIB_FOUND SODIUM_FOUND GTest_DIR benchmark_DIR; do
  if grep -q "^$found[:=]" "$cache" && ! grep -q "^$found[:A-Z]*=.*NOTFOUND" "$cache"; then
    echo "the packager's build looked up $found"; fail=1
  fi
done
targets=$(cmake --build "$out" --target help)
for t in trovex trovex-cli; do
  grep -q "^$t:" <<<"$targets" || { echo "no target $t"; fail=1; }
done
for t in trovex-sim trovex-account-service test_core bench_export; do
  grep -q "^$t:" <<<"$targets" && { echo "target $t is built"; fail=1; }
done
# The older name of the benchmark option is still taken.
cmake -S "$source" -B "$out" -DTROVEX_BENCH=OFF >/dev/null 2>&1
grep -q '^TROVEX_BUILD_BENCH:BOOL=OFF' "$cache" || { echo "TROVEX_BENCH=OFF not taken"; fail=1; }
rm -rf "$out" "$out.log"
exit $fail
