#!/bin/sh
# run-in-session.sh <command...>: runs the command on a private session bus
# and a virtual display of 1280x900, with HOME, the XDG folders and the
# profile in a temporary folder that is removed afterwards. The bus starts no
# service on demand (session-bus.conf): no real portal or accessibility daemon
# joins in, and dbus-run-session ends whatever ran on it. Leftover processes
# die with the display.
set -u
tmp="$(mktemp -d "${TMPDIR:-/tmp}/quen-e2e-XXXXXX")" || exit 1
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/profile"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache"
export QUENMARROW_PROFILE="$tmp/profile" QUEN_E2E_TMP="$tmp" LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES QUENMARROW_DATA WAYLAND_DISPLAY
# QUEN_E2E_DISPLAY: a display number of the test's own (while no server holds it); otherwise the
# first free one.
if [ -n "${QUEN_E2E_DISPLAY:-}" ] && [ ! -e "/tmp/.X${QUEN_E2E_DISPLAY}-lock" ]; then
  display="-n $QUEN_E2E_DISPLAY"
else
  display="-a"
fi
dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- xvfb-run $display -s "-screen 0 1280x900x24" "$@"
status=$?
rm -rf "$tmp" 2>/dev/null || { sleep 1; rm -rf "$tmp"; }
exit "$status"
