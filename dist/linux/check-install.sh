#!/usr/bin/env bash
# Installs a build tree into a staging prefix and checks that every file is in its XDG place
# and that the installed desktop entry and metainfo validate.
# Usage: check-install.sh BUILD STAGE APP_ID PROGRAM...
set -euo pipefail
. "$(dirname "$0")/../../scripts/utf8-locale.sh"
build=$1 stage=$2 id=$3
shift 3
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
fail=0
need() { [ -e "$stage/$1" ] || { echo "missing: $1"; fail=1; }; }
for p in "$@"; do
  need "bin/$p"
  [ -x "$stage/bin/$p" ] || { echo "not executable: bin/$p"; fail=1; }
done
need share/applications/trovex.desktop
need "share/metainfo/$id.metainfo.xml"
svg=share/icons/hicolor/scalable/apps/trovex.svg
[ "${TROVEX_SCALABLE_ICON:-1}" = 1 ] && need "$svg"
for s in 16 22 24 32 48 64 128 256; do
  png="$stage/share/icons/hicolor/${s}x${s}/apps/trovex.png"
  if [ ! -s "$png" ]; then echo "missing: ${s}px icon"; fail=1; continue; fi
  # Width and height, big-endian, at bytes 16 to 23 of a PNG.
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || { echo "${s}px icon is ${w}x${h}"; fail=1; }
done
if [ "${TROVEX_SCALABLE_ICON:-1}" = 1 ]; then
  grep -q '<svg' "$stage/$svg" || { echo "scalable icon is not SVG"; fail=1; }
  if grep -q '<image' "$stage/$svg"; then
    echo "scalable icon holds a raster picture"; fail=1
  fi
fi
desktop-file-validate "$stage/share/applications/trovex.desktop" || fail=1
appstreamcli validate --no-net --pedantic "$stage/share/metainfo/$id.metainfo.xml" || fail=1
appstreamcli validate-tree --no-net "$stage" || fail=1
exit $fail
