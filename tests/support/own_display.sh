#!/usr/bin/env bash
# own_display.sh COMMAND [ARGUMENT...]: runs COMMAND on a virtual X server of
# its own, with DISPLAY naming it, and takes the server away after. Its one
# screen is QUIMO_DISPLAY_SCREEN (WIDTHxHEIGHTxDEPTH), 1280x1024x24 unless set.
#
# The server picks a free display number itself and writes it once it takes
# connections (-displayfd). Guessing a free number from the lock files, as
# `xvfb-run -a` does, lets two tests started together pick the same one, and
# the later one finds no display or another test's windows.
set -uo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/quimo-display-XXXXXX") || exit 1
server=
child=
finish() {
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
# CTest's timeout and a person's Ctrl-C end the test, and with it its server.
trap 'finish; exit 143' TERM
trap 'finish; exit 130' INT

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "${QUIMO_DISPLAY_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
# The number arrives when the server is ready; the pipe closes with nothing
# on it when the server ends first.
read -r number <"$dir/display"
if [ -z "${number:-}" ]; then
  echo "own_display.sh: the virtual X server did not start:" >&2
  cat "$dir/server.log" >&2
  finish
  exit 1
fi

DISPLAY=:$number "$@" &
child=$!
wait "$child"
status=$?
child=
finish
exit "$status"
