#!/usr/bin/env bash
# Installs the Debian package on a Debian that has nothing but the package's
# own Depends, and starts it there as a new user would, to catch a run-time
# dependency the package forgets (a QML module, a Qt plug-in, a library the
# build machine happens to have). Not part of ctest: it downloads a minimal
# Debian (about 300 packages) and takes a few minutes.
#
#   sudo tests/package/clean_root_check.sh [PACKAGE.deb] [OUTPUT-FOLDER]
#
# PACKAGE.deb defaults to build/package/quimo_*.deb (scripts/package makes
# it). The onboarded home is written by quimo-try-home from build/release
# (built here when missing). Needs root, mmdebstrap (installed when missing)
# and the network. Into OUTPUT-FOLDER (default build/clean-root) go each
# start's log and the screenshots. Fails when a start logs a QML warning, a
# module that is not installed, a library or plug-in that cannot load, the
# project made through the folder chooser does not appear, the no-service
# message is not there to read in full, or "Ask Quimo" from the menu entry
# with Quimo stopped opens no question.
#
# Inside the root, besides the package: xvfb and xauth (a display, each start
# on one of its own by tests/support/own_display.sh), dbus (a
# session bus), and for the screenshots and the clicks x11-apps, xdotool,
# imagemagick and tesseract-ocr, installed only after the first starts have
# been checked. The screenshots are read back as text (tesseract): each must
# show its known phrases, italic ones among them, as letters, not the boxes of
# missing glyphs; once with the package's Depends, and once more with the
# Inter typeface removed, as on a desktop that lacks it all the same.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" = 0 ] || { echo "run as root (it makes a chroot)" >&2; exit 2; }
deb=${1:-$(ls build/package/quimo_*.deb | tail -n 1)}
out=$(realpath -m "${2:-build/clean-root}")
mkdir -p "$out"
rm -f "$out"/*.log "$out"/*.png
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")

tryhome=build/release/tests/e2e/quimo-try-home
[ -x "$tryhome" ] || cmake --build build/release --target quimo-try-home
command -v mmdebstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap

root=$(mktemp -d /tmp/quimo-clean-root.XXXXXX)
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== a minimal $suite in $root"
mmdebstrap --variant=apt "$suite" "$root" \
  "deb http://deb.debian.org/debian $suite main" \
  "deb http://deb.debian.org/debian $suite-updates main" \
  "deb http://deb.debian.org/debian-security $suite-security main"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" && mounted+=("$root/sys")
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted+=("$root/dev")
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== installing $(basename "$deb") with its Depends only"
cp "$deb" "$root/tmp/"
in_root apt-get update -q
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"
in_root apt-get install -y -q --no-install-recommends xvfb xauth dbus
cp "$tryhome" "$root/usr/local/bin/"
# Each start on a display of its own, whose number the server picks: the
# root shares the machine's abstract X sockets, so a number guessed from the
# root's own lock files can be one a test outside it holds.
install -m 755 tests/support/own_display.sh "$root/usr/local/bin/own-display"
in_root useradd -m tester
mkdir -p "$root/tmp/out" && chmod 777 "$root/tmp/out"

# One start of Quimo as the user, on a display of its own and a session bus of
# its own, in a fresh home: start NAME PLATFORM ONBOARDED WAIT-FOR [ARGS...].
# It waits for WAIT-FOR in the log (or for the program to end, for the
# galleries), grabs the screen on X11 when x11-apps is there, and quits it.
cat >"$root/usr/local/bin/start-quimo" <<'EOF'
#!/bin/bash
set -u
name=$1 platform=$2 onboarded=$3 until=$4; shift 4
export HOME=$(mktemp -d /tmp/home.XXXXXX) XDG_RUNTIME_DIR=$(mktemp -d /tmp/run.XXXXXX)
cd "$HOME"
[ "$onboarded" = yes ] && quimo-try-home skip >/dev/null
log=/tmp/out/$name-$platform.log
export QT_QPA_PLATFORM=$platform NAME=$name UNTIL=$until LOG=$log
QUIMO_DISPLAY_SCREEN=1400x900x24 own-display dbus-run-session -- bash -c '
  quimo "$@" >"$LOG" 2>&1 & pid=$!
  for _ in $(seq 300); do
    grep -q "$UNTIL" "$LOG" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  grep -q "$UNTIL" "$LOG" || echo "check: never logged: $UNTIL" >>"$LOG"
  if kill -0 $pid 2>/dev/null; then
    if [ "$QT_QPA_PLATFORM" = xcb ] && command -v xwd >/dev/null; then
      sleep 1  # the screen change animations settle
      xwd -root -silent | convert xwd:- "/tmp/out/$NAME.png"
    fi
    kill $pid
  fi
  wait $pid; echo "check: exit status $?" >>"$LOG"' _ "$@"
EOF
chmod +x "$root/usr/local/bin/start-quimo"
as_tester() { chroot "$root" su tester -c "$*"; }

# screens PLATFORM [SUFFIX]: every screen once; SUFFIX tells the pictures and
# logs of a later round apart.
screens() {
  local platform=$1 suffix=${2:-}
  as_tester start-quimo "first-start$suffix" "$platform" no "'App: first frame shown'"
  as_tester start-quimo "chat$suffix" "$platform" yes "'App: first frame shown'"
  as_tester start-quimo "dashboard$suffix" "$platform" yes "'InboxCard: listed'" --dashboard
  as_tester start-quimo "settings$suffix" "$platform" yes "'MainWindow: tab settings'" --settings
  as_tester start-quimo "developer$suffix" "$platform" yes "'App: first frame shown'" --developer
  for gallery in gallery answer-gallery banner-gallery; do
    as_tester start-quimo "$gallery$suffix" "$platform" no "'never said'" --$gallery --gallery-screenshot "/tmp/out/$gallery$suffix-$platform.png"
  done
}

echo "== the programs answer"
as_tester quimo --version
echo "== the screens, without a window system's extras"
screens offscreen
screens xcb

echo "== a folder chooser, clicked through (x11-apps, xdotool, imagemagick, tesseract-ocr now installed)"
in_root apt-get install -y -q --no-install-recommends x11-apps xdotool imagemagick tesseract-ocr
screens xcb
# The new-project sheet's Browse opens Qt's folder chooser; the path typed
# into it, confirmed, then Create: the project's folder appears on disk and
# the Projects screen lists it. The points are those of the 1400×900 screen.
cat >"$root/usr/local/bin/pick-project" <<'EOF'
#!/bin/bash
set -u
export HOME=$(mktemp -d /tmp/home.XXXXXX) XDG_RUNTIME_DIR=$(mktemp -d /tmp/run.XXXXXX)
cd "$HOME"
quimo-try-home skip >/dev/null
mkdir -p "$HOME/Documents/Work"
export QT_QPA_PLATFORM=xcb LOG=/tmp/out/picker-xcb.log
QUIMO_DISPLAY_SCREEN=1400x900x24 own-display dbus-run-session -- bash -c '
  quimo >"$LOG" 2>&1 & pid=$!
  waitlog() { for _ in $(seq 300); do grep -q "$1" "$LOG" && return 0; sleep 0.1; done; echo "check: never logged: $1" >>"$LOG"; return 1; }
  click() { xdotool mousemove "$1" "$2" click 1; }
  waitlog "App: first frame shown"
  click 80 263; waitlog "MainWindow: tab projects"
  sleep 1; click 635 437; sleep 1
  xdotool type --delay 20 Taxes
  click 797 424
  timeout 30 xdotool search --sync --name "Pick the folder" >/dev/null || echo "check: no folder chooser opened" >>"$LOG"
  xwd -root -silent | convert xwd:- /tmp/out/picker-open.png
  xdotool type --delay 20 "$HOME/Documents/Work"; xdotool key Return
  sleep 1; click 811 602
  for _ in $(seq 100); do [ -d "$HOME/Documents/Work/Taxes" ] && break; sleep 0.1; done
  [ -d "$HOME/Documents/Work/Taxes" ] || echo "check: no project folder made" >>"$LOG"
  waitlog "Projects: on screen: 1 projects"
  xwd -root -silent | convert xwd:- /tmp/out/picker-done.png
  kill $pid; wait $pid; echo "check: exit status $?" >>"$LOG"'
EOF
chmod +x "$root/usr/local/bin/pick-project"
as_tester pick-project

echo "== the banner as a person meets it: the no-service message whole, and Ask Quimo with Quimo stopped"
# banner-start NAME: in an onboarded home with no service address, either a
# file arriving in ~/Downloads (no-service: the sort cannot start, and the
# banner must show its guidance whole, naming the guide the package
# installs) or the menu entry's "Ask Quimo" (quimo --hotkey) starting Quimo
# (ask-quimo: the question banner must open). Each of the program's windows is
# grabbed on its own, as xwd rebuilds a root grab window by window when
# windows have colormaps of their own, which draws a shaped window's cut-away
# margin black; the pictures are put one under the other for the reader.
cat >"$root/usr/local/bin/banner-start" <<'EOF'
#!/bin/bash
set -u
export HOME=$(mktemp -d /tmp/home.XXXXXX) XDG_RUNTIME_DIR=$(mktemp -d /tmp/run.XXXXXX)
cd "$HOME"
quimo-try-home skip >/dev/null
unset QUIMO_SERVICE_URL
export QT_QPA_PLATFORM=xcb NAME=$1 LOG=/tmp/out/$1-xcb.log
QUIMO_DISPLAY_SCREEN=1400x900x24 own-display dbus-run-session -- bash -c '
  waitlog() { for _ in $(seq 300); do grep -q "$1" "$LOG" && return 0; sleep 0.1; done; echo "check: never logged: $1" >>"$LOG"; return 1; }
  if [ "$NAME" = ask-quimo ]; then
    quimo --hotkey >"$LOG" 2>&1 & pid=$!
    waitlog "hotkey triggered" && waitlog "Banner: shows hotkey"
  else
    quimo >"$LOG" 2>&1 & pid=$!
    waitlog "InboxWatcher: started"
    printf "%%PDF-1.4 march" >"$HOME/Downloads/invoice-2024-03.pdf"
    waitlog "Banner: shows error"
  fi
  sleep 1  # the banner has slid in
  shots=$(mktemp -d)
  for w in $(xdotool search --onlyvisible --name Quimo); do xwd -id "$w" -silent | convert xwd:- "$shots/$w.png"; done
  convert "$shots"/*.png -append "/tmp/out/$NAME.png"
  kill $pid; wait $pid; echo "check: exit status $?" >>"$LOG"'
if [ "$NAME" = no-service ] && [ ! -f /usr/share/doc/quimo/hosted-service.md ]; then
  echo "check: no /usr/share/doc/quimo/hosted-service.md, which the message names" >>"$LOG"
fi
EOF
chmod +x "$root/usr/local/bin/banner-start"
as_tester banner-start no-service
as_tester banner-start ask-quimo

echo "== the screens again, without the Inter typeface"
in_root dpkg --remove --force-depends fonts-inter
screens xcb -without-inter

cp "$root"/tmp/out/* "$out/"
echo "== what the starts logged (in $out)"
status=0
for log in "$out"/*.log; do
  bad=$(grep -E "qml:|QML|is not installed|Cannot load library|Failed to load|[Pp]lugin.*(error|fail)|check: never|check: no |check: exit status [^0]" "$log" |
    grep -v "check: never logged: never said" | grep -v "Inter typeface is not installed" || true)
  if [ -n "$bad" ]; then
    echo "$(basename "$log"):"; echo "$bad" | sed 's/^/  /'; status=1
  fi
done

echo "== what the screenshots show, read back as text"
# PICTURE-PATTERN|PHRASE...: phrases each picture must show as words (in
# lower case; "I" is left out, which the reader takes for "|"). Italic text is
# among them: the banner's live transcript and the hotkey's question. Pictures
# of the whole screen are cut to the main window first (1100×700 at the top
# left, where it opens without a window manager): the black around it throws
# the reader's threshold off.
phrases=(
  "banner-gallery*.png|other invoices from the studio|put the lease|just landed. where does this go?"
  "answer-gallery*.png|three invoices are overdue|spent on groceries in march"
  "gallery*.png|headline|body text"
  "screen:chat*.png|thanks for setting up"
  "screen:dashboard*.png|recent activity"
  "no-service.png|quimo can't sort yet: no service address is set|which quimo does not include|/usr/share/doc/quimo/hosted-service|then restart quimo"
  "ask-quimo.png|what can|help you with?"
)
for entry in "${phrases[@]}"; do
  IFS='|' read -r -a parts <<<"$entry"
  screen=false
  [[ "${parts[0]}" == screen:* ]] && screen=true && parts[0]=${parts[0]#screen:}
  shopt -s nullglob
  pictures=("$out"/${parts[0]})
  shopt -u nullglob
  [ ${#pictures[@]} -gt 0 ] || { echo "no screenshot ${parts[0]}"; status=1; continue; }
  for picture in "${pictures[@]}"; do
    cp "$picture" "$root/tmp/read.png"
    if $screen; then in_root convert /tmp/read.png -crop 1100x700+0+0 +repage /tmp/read.png; fi
    read=$(in_root tesseract /tmp/read.png - 2>/dev/null | tr '[:upper:]\n' '[:lower:] ' | tr -s ' ')
    for phrase in "${parts[@]:1}"; do
      grep -qF "$phrase" <<<"$read" ||
        { echo "$(basename "$picture"): \"$phrase\" is not there to read (boxes, or cut):"; echo "  $read" | cut -c1-400; status=1; }
    done
  done
done
ls "$out"
[ $status = 0 ] && echo "clean root ok"
exit $status
