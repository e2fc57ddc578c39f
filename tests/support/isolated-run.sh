#!/bin/sh
# Runs a command as the test main runs a test: with a HOME, XDG folders,
# TMPDIR, working folder and kit names (wheel shared memory, driver settings
# and unit folder) of its own, all removed when it ends.
root=$(mktemp -d "${TMPDIR:-/tmp}/orvixtest-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
trap 'exit 143' TERM INT
for d in home config cache data runtime tmp work system units; do
  mkdir -p "$root/$d" || exit 1
done
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" \
  XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
  ORVIX_WHEEL_SHM_PREFIX="run$$-" ORVIX_DRIVER_SETTINGS_DIR="$root/system" \
  ORVIX_SYSTEMD_UNIT_DIR="$root/units"
unset ORVIX_WHEEL_SOCKET
# Nothing reaches the desktop or the session bus the suite was started from.
unset DISPLAY WAYLAND_DISPLAY
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/runtime/no-bus"
cd "$root/work" || exit 1
"$@"
