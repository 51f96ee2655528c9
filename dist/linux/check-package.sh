#!/usr/bin/env bash
# Builds the Debian package of a build tree and checks its files and declared dependencies.
# Usage: check-package.sh BUILD OUT PROGRAM...
set -euo pipefail
. "$(dirname "$0")/../../scripts/utf8-locale.sh"
build=$1 out=$2
shift 2
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb | head -n 1)
fail=0
files=$(dpkg-deb -c "$deb")
for f in "$@"; do
  grep -q "\./usr/bin/$f\$" <<<"$files" || { echo "package lacks /usr/bin/$f"; fail=1; }
done
wanted="usr/share/applications/trovex.desktop usr/share/icons/hicolor/48x48/apps/trovex.png"
wanted="$wanted usr/share/trovex/system.ini"
[ "${TROVEX_SCALABLE_ICON:-1}" = 1 ] && wanted="$wanted usr/share/icons/hicolor/scalable/apps/trovex.svg"
for f in $wanted; do
  grep -q "\./$f\$" <<<"$files" || { echo "package lacks /$f"; fail=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
libs="libqt6core6 libsqlite3-0 libcurl libxlsxwriter qt6-qpa-plugins"
for p in "$@"; do [ "$p" = trovex ] && libs="$libs libqt6widgets6"; done
for lib in $libs; do
  grep -q "$lib" <<<"$depends" || { echo "Depends lacks $lib"; fail=1; }
done
exit $fail
