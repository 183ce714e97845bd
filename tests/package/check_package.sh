#!/usr/bin/env bash
# Makes the Debian package from this build, checks what it holds, unpacks it
# into a scratch root and starts the unpacked program there: it must answer
# --version and load its own modules from beside itself, not from the build.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/quimo_*.deb)
echo "package: $(basename "$deb")"

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/files"
for expected in \
  /usr/bin/quimo /usr/libexec/quimo/quimo-extract /usr/libexec/quimo/quimo-extract-text /usr/bin/quimo-send-to \
  /usr/share/doc/quimo/copyright /usr/share/doc/quimo/changelog.gz /usr/share/doc/quimo/hosted-service.md \
  /usr/share/man/man1/quimo.1.gz /usr/share/man/man1/quimo-send-to.1.gz \
  /usr/share/applications/app.quimo.Quimo.desktop \
  /usr/share/metainfo/app.quimo.Quimo.metainfo.xml \
  /usr/share/dbus-1/services/app.quimo.Quimo.service \
  /usr/share/icons/hicolor/scalable/apps/app.quimo.Quimo.svg \
  /usr/share/icons/hicolor/48x48/apps/app.quimo.Quimo.png \
  /usr/share/icons/hicolor/256x256/apps/app.quimo.Quimo.png \
  /usr/share/nemo/actions/quimo-sort.nemo_action \
  /usr/share/nemo/actions/quimo-ask.nemo_action \
  /usr/share/kio/servicemenus/quimo-sort.desktop; do
  grep -qx "$expected" "$work/files" || { echo "missing from the package: $expected"; exit 1; }
done
for module in quimo_service_crypto quimo_core_secret quimo_voice_media; do
  grep -q "/usr/lib/.*quimo/lib$module.so\$" "$work/files" ||
    { echo "missing from the package: the module $module"; exit 1; }
done
# The extractor is Quimo's private helper, not a command.
if grep -q "^/usr/bin/quimo-extract$" "$work/files"; then echo "quimo-extract is on PATH"; exit 1; fi
if grep -q "^/usr/local\|/tests/\|/bench/" "$work/files"; then
  echo "the package holds files it should not:"; grep "^/usr/local\|/tests/\|/bench/" "$work/files"; exit 1
fi

# The no-service message sends the person to a guide: the package has it, and
# it says what to set.
guide=$(grep -o '/usr/share/doc/quimo/[A-Za-z.-]*' "$source_dir/src/service/ProxyError.h" | head -n 1)
[ -n "$guide" ] && grep -qx "$guide" "$work/files" || { echo "the no-service message names a guide the package lacks: ${guide:-none}"; exit 1; }
# Read from a file, not a pipe: grep -q leaves at its first match, and a
# writer still writing then dies of SIGPIPE, which pipefail counts as failing.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$guide" >"$work/guide"
grep -q "QUIMO_SERVICE_URL" "$work/guide" || { echo "$guide does not say how to set the service address"; exit 1; }

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6core6 libpoppler-qt6 libsqlite3 libssl3 qml6-module-qtquick-controls qml6-module-qtqml-models tesseract-ocr-eng \
  fonts-inter xdg-utils; do
  grep -q "$needed" <<<"$depends" || { echo "Depends lacks $needed: $depends"; exit 1; }
done
grep -q "Exec=/usr/bin/quimo$" <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/dbus-1/services/app.quimo.Quimo.service)

root="$work/root"
dpkg -x "$deb" "$root"
# Stripped as Debian strips its own packages: no toolchain .comment or .note
# section left in a program or module (lintian: binary-has-unneeded-section).
for elf in "$root"/usr/bin/quimo "$root"/usr/bin/quimo-send-to "$root"/usr/libexec/quimo/quimo-extract "$root"/usr/libexec/quimo/quimo-extract-text "$root"/usr/lib/*/quimo/*.so; do
  if readelf -S --wide "$elf" | grep -qE ' \.(comment|note) '; then
    echo "not stripped of its .comment/.note sections: ${elf#"$root"}"; exit 1
  fi
done
version=$(env -i PATH=/usr/bin:/bin "$root/usr/bin/quimo" --version)
grep -q "$(sed -n 's/^project(Quimo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" <<<"$version" ||
  { echo "unexpected --version: $version"; exit 1; }

# The device key is made and printed by the cryptography module, which the
# unpacked program must find in its own lib folder. A throwaway home and no
# session bus keep the key out of any real keyring.
home="$work/home"; mkdir -p "$home"
key=$(env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/quimo" --print-device-key 2>"$work/key.log") || { cat "$work/key.log"; exit 1; }
[ "$(printf '%s' "$key" | base64 -d | wc -c)" = 65 ] || { echo "no device key: $key"; cat "$work/key.log"; exit 1; }
if grep -qi "module not found\|cannot load" "$work/key.log"; then cat "$work/key.log"; exit 1; fi

grep -q "^StartupWMClass=Quimo$" "$root/usr/share/applications/app.quimo.Quimo.desktop" ||
  { echo "the menu entry does not name the window's class"; exit 1; }
zcat "$root/usr/share/man/man1/quimo.1.gz" >"$work/quimo.1"
grep -q "^\.TH QUIMO 1" "$work/quimo.1" || { echo "no manual page for quimo"; exit 1; }

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/app.quimo.Quimo.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/app.quimo.Quimo.metainfo.xml"
fi
echo "package ok"
