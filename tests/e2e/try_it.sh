#!/usr/bin/env bash
# The README's "Try it", as a person follows it from the source folder: its
# command lines in the order written, read from the README itself, in a
# throwaway home, offscreen. Where the README has the person act on what a
# program printed ("run that last line with quimo replaced by
# build/src/app/quimo &"), this does what it says. Passes when the invoice is
# filed under ~/Documents/Invoices and the log shows the banner's processing
# and done, as the README promises.
#
#   tests/e2e/try_it.sh SOURCE-FOLDER
#
# The README's paths are build/..., so SOURCE-FOLDER/build must be the build.
set -euo pipefail
cd "$1"
[ -x build/src/app/quimo ] || { echo "try_it: no build/src/app/quimo under $1"; exit 1; }

# The section's indented lines, each command with its continuation lines
# joined; the block the stand-in prints (it begins "address:") is its output,
# not a command.
section=$(awk '/^## Try it$/ {on = 1; next} on && /^## / {exit} on' README.md)
[ -n "$section" ] || { echo "try_it: the README has no Try it section"; exit 1; }
commands=()
block_is_output=false
previous_indented=false
pending=""
while IFS= read -r line; do
  if [[ "$line" == "    "* ]]; then
    text=${line#    }
    if ! $previous_indented; then
      block_is_output=false
      [[ "$text" == address:* ]] && block_is_output=true
    fi
    previous_indented=true
    $block_is_output && continue
    if [ -n "$pending" ]; then
      pending="$pending ${text#"${text%%[![:space:]]*}"}"
    else
      pending=$text
    fi
    if [[ "$pending" == *\\ ]]; then
      pending=${pending%\\}
    else
      commands+=("$pending")
      pending=""
    fi
  elif [ -n "$line" ]; then
    previous_indented=false
  fi
done <<<"$section"
[ ${#commands[@]} -ge 6 ] || { echo "try_it: too few command lines in Try it:"; printf '  %s\n' "${commands[@]}"; exit 1; }

# Before the session bus starts, the commands run in this shell; the ones after
# it run in the shell it starts, as the person types them there.
outer=()
inner=()
seen_bus=false
for c in "${commands[@]}"; do
  if [ "$c" = "dbus-run-session -- bash" ]; then
    seen_bus=true
  elif $seen_bus; then
    inner+=("$c")
  else
    outer+=("$c")
  fi
done
$seen_bus || { echo "try_it: Try it starts no session bus (dbus-run-session -- bash)"; exit 1; }

for c in "${outer[@]}"; do
  echo "+ $c"
  eval "$c"
done
case "$HOME" in /tmp/*) ;; *) echo "try_it: the home is not a throwaway one: $HOME"; exit 1 ;; esac
trap 'rm -rf "$HOME"' EXIT

# The shell inside the bus: each README line, the stand-in's output caught
# where the person reads it, then Quimo started as that output says.
{
  echo 'set -euo pipefail'
  echo 'trap '"'"'kill $(jobs -p) 2>/dev/null || true; wait || true'"'"' EXIT'
  for c in "${inner[@]}"; do
    if [[ "$c" == *quimo-fake-service* && "$c" == *"&" ]]; then
      printf 'echo %q\n' "+ $c"
      echo "${c%&} > \"\$HOME/stand-in.out\" &"
      cat <<'EOF'
for _ in $(seq 300); do grep -q ' quimo$' "$HOME/stand-in.out" 2>/dev/null && break; sleep 0.1; done
start=$(grep ' quimo$' "$HOME/stand-in.out") || { echo "try_it: the stand-in printed no start line"; cat "$HOME/stand-in.out"; exit 1; }
start=${start#"${start%%[![:space:]]*}"}
echo "+ ${start% quimo} build/src/app/quimo &"
eval "${start% quimo} build/src/app/quimo > \"\$HOME/quimo.log\" 2>&1 &"
for _ in $(seq 600); do grep -q 'InboxWatcher: started' "$HOME/quimo.log" 2>/dev/null && break; sleep 0.1; done
EOF
    elif [[ "$c" == *"~/Downloads/invoice.pdf"* ]]; then
      printf 'echo %q\n' "+ $c"
      echo "$c"
      cat <<'EOF'
for _ in $(seq 600); do
  [ -f "$HOME/Documents/Invoices/invoice.pdf" ] && grep -q 'Banner: shows done' "$HOME/quimo.log" && break
  sleep 0.1
done
status=0
[ -f "$HOME/Documents/Invoices/invoice.pdf" ] || { echo "try_it: the invoice was not filed under ~/Documents/Invoices"; status=1; }
[ ! -e "$HOME/Downloads/invoice.pdf" ] || { echo "try_it: the invoice is still in ~/Downloads"; status=1; }
grep -q 'Banner: shows processing' "$HOME/quimo.log" || { echo "try_it: the log never says Banner: shows processing"; status=1; }
grep -q 'Banner: shows done' "$HOME/quimo.log" || { echo "try_it: the log never says Banner: shows done"; status=1; }
if [ $status != 0 ]; then echo "--- the stand-in printed:"; cat "$HOME/stand-in.out"; echo "--- Quimo logged:"; cat "$HOME/quimo.log"; fi
exit $status
EOF
    else
      printf 'echo %q\n' "+ $c"
      echo "$c"
    fi
  done
  echo 'echo "try_it: Try it has no line that drops invoice.pdf into ~/Downloads"; exit 1'
} >"$HOME/try-it.sh"

dbus-run-session -- bash "$HOME/try-it.sh"
echo "try it ok"
