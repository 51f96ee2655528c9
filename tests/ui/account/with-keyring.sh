#!/bin/sh
# Runs a test program under a session bus of its own, with an unlocked keyring kept in a
# temporary folder (never the user's). Where no session bus can be started the program runs
# without one and is told why, so that it reports itself as skipped.
set -u
program=$1
shift

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  TROVEX_KEYRING_SKIP="dbus-run-session or gnome-keyring-daemon is not installed" exec "$program" "$@"
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/trovex-keyring.XXXXXX") || exit 1
trap 'rm -rf "$T"' EXIT INT TERM
export T

dbus-run-session -- sh -c '
  export XDG_DATA_HOME="$T/data" XDG_RUNTIME_DIR="$T/run" HOME="$T/home"
  mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
  : > "$T/bus-started"
  eval "$(printf "trovex-test" | gnome-keyring-daemon --unlock --components=secrets)"
  # Under load the daemon may still be writing its new login keyring; a request before it is
  # in place asks for a collection through a prompter that has no display.
  i=0
  while [ $i -lt 100 ] && { [ ! -s "$XDG_DATA_HOME/keyrings/login.keyring" ] ||
      ls "$XDG_DATA_HOME/keyrings"/.#lk* >/dev/null 2>&1; }; do
    sleep 0.1
    i=$((i + 1))
  done
  "$@"
  rc=$?
  [ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null
  exit $rc
' sh "$program" "$@"
rc=$?
if [ ! -e "$T/bus-started" ]; then
  TROVEX_KEYRING_SKIP="no session bus could be started (dbus-run-session failed)" "$program" "$@"
  exit $?
fi
exit $rc
