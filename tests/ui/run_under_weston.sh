#!/usr/bin/env bash
# Runs a program inside a headless Wayland compositor (Weston) that offers
# XWayland, with the environment a Wayland desktop session gives: both
# WAYLAND_DISPLAY and DISPLAY set, no platform chosen.
set -euo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=quimo-test-$$
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --xwayland --socket="$socket" --idle-time=0 \
  --log="$runtime/weston.log" &
weston=$!
trap 'kill $weston 2>/dev/null; wait $weston 2>/dev/null; rm -rf "$runtime"' EXIT
display=""
for _ in $(seq 100); do
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log" 2>/dev/null || true)
  display=${display%%$'\n'*}
  [ -n "$display" ] && [ -S "$runtime/$socket" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "weston did not start XWayland:"; cat "$runtime/weston.log"; exit 1; }
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket DISPLAY=$display
unset QT_QPA_PLATFORM
"$@"
