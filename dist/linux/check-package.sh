#!/usr/bin/env bash
# Builds the Debian packages of a build tree (trovex and trovex-servers) and checks their
# files, declared dependencies, that no installed program holds a build path, and lintian.
# Usage: check-package.sh BUILD OUT SOURCE
set -euo pipefail
. "$(dirname "$0")/../../scripts/utf8-locale.sh"
build=$(cd "$1" && pwd) out=$2 source=$(cd "$3" && pwd)
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"; exit 1; }
fail=0
deb_of() { ls "$out"/"$1"_*.deb 2>/dev/null | head -n 1; }
app=$(deb_of trovex) servers=$(deb_of trovex-servers)
[ -n "$app" ] || { echo "no trovex package"; ls "$out"; exit 1; }
[ -n "$servers" ] || { echo "no trovex-servers package"; ls "$out"; exit 1; }

has() { # DEB FILE...: each file is in the package
  local deb=$1 files
  shift
  files=$(dpkg-deb -c "$deb")
  for f in "$@"; do
    grep -q "\./$f\$" <<<"$files" || { echo "$(basename "$deb") lacks /$f"; fail=1; }
  done
}
lacks() { # DEB PATTERN: no file of the package matches
  if dpkg-deb -c "$1" | grep -q -- "$2"; then echo "$(basename "$1") holds $2"; fail=1; fi
}
has "$app" usr/bin/trovex usr/bin/trovex-cli usr/share/applications/trovex.desktop \
  usr/share/icons/hicolor/48x48/apps/trovex.png usr/share/trovex/system.ini \
  usr/share/doc/trovex/copyright usr/share/doc/trovex/changelog.Debian.gz \
  usr/share/man/man1/trovex.1.gz usr/share/man/man1/trovex-cli.1.gz \
  usr/share/bash-completion/completions/trovex-cli \
  usr/lib/systemd/user/trovex-harvest.service usr/lib/systemd/user/trovex-harvest.timer
[ "${TROVEX_SCALABLE_ICON:-1}" = 1 ] && has "$app" usr/share/icons/hicolor/scalable/apps/trovex.svg
lacks "$app" "trovex-sim\|trovex-account-service"
has "$servers" usr/bin/trovex-sim usr/bin/trovex-account-service \
  usr/share/doc/trovex-servers/trovex-sim.md usr/share/doc/trovex-servers/trovex-account-service.md \
  usr/share/doc/trovex-servers/copyright usr/share/doc/trovex-servers/changelog.Debian.gz \
  usr/share/man/man1/trovex-sim.1.gz usr/share/man/man1/trovex-account-service.1.gz
lacks "$servers" "usr/bin/trovex\$\|usr/bin/trovex-cli\|usr/share/trovex/"

field() { dpkg-deb -f "$1" "$2"; }
depends=$(field "$app" Depends)
echo "trovex Depends: $depends"
for lib in libqt6core6 libqt6widgets6 libsqlite3-0 libcurl libxlsxwriter qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || { echo "trovex Depends lacks $lib"; fail=1; }
done
# A seller's install pulls neither the HTTP server library nor libsodium.
for lib in libcpp-httplib libsodium; do
  grep -q "$lib" <<<"$depends" && { echo "trovex Depends holds $lib"; fail=1; }
done
recommends=$(field "$app" Recommends)
echo "trovex Recommends: $recommends"
for p in "fonts-wqy-microhei | fonts-noto-cjk" xdg-utils qt6-translations-l10n; do
  grep -qF "$p" <<<"$recommends" || { echo "trovex Recommends lacks $p"; fail=1; }
done
sdepends=$(field "$servers" Depends)
echo "trovex-servers Depends: $sdepends"
grep -q libsodium <<<"$sdepends" || { echo "trovex-servers Depends lacks libsodium"; fail=1; }
# Extended descriptions within 80 columns.
for deb in "$app" "$servers"; do
  if field "$deb" Description | awk 'length > 80 { bad = 1 } END { exit !bad }'; then
    echo "$(basename "$deb"): a description line is longer than 80 columns"; fail=1
  fi
done

# No build or source path compiled into an installed program.
x=$out/extract
for deb in "$app" "$servers"; do dpkg-deb -x "$deb" "$x"; done
for bin in "$x"/usr/bin/*; do
  for path in "$build" "$source"; do
    if grep -qaF "$path" "$bin"; then echo "$(basename "$bin") holds $path"; fail=1; fi
  done
done

if command -v lintian >/dev/null; then
  # Every tag, pedantic ones included, is either mended or overridden with its reason.
  lintian --pedantic --info --display-experimental --fail-on error,warning,info,pedantic \
    "$app" "$servers" >"$out/lintian.log" 2>&1 || {
    echo "lintian:"; cat "$out/lintian.log"; fail=1; }
else
  echo "lintian is not installed (scripts/setup installs it)"; fail=1
fi
exit $fail
