#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed program
# as a user would: its version, its status, a file encrypted and decrypted
# again, the window module found at its installed place, and the files for
# the desktop (icons, MIME type, manual page, completion) in place and working.
#   tests/install/install_prefix.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
T="$(mktemp -d /tmp/kaldren-install-XXXXXX)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$T/usr" >/dev/null
P="$T/usr"
K="$P/bin/kaldren"
export HOME="$T/home"
mkdir -p "$HOME" "$T/drive" "$T/data"

for f in bin/kaldren lib/kaldren/kaldren-window.so share/man/man1/kaldren.1.gz \
         share/bash-completion/completions/kaldren share/mime/packages/kaldren.xml; do
  [ -f "$P/$f" ] || fail "not installed: $f"
done
ls "$P"/share/applications/*.desktop "$P"/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "no desktop entry or AppStream metadata"
for s in 16 22 24 32 48 64 128 256; do
  icon="$P/share/icons/hicolor/${s}x${s}/apps/kaldren.png"
  [ -f "$icon" ] || fail "no ${s}x${s} icon"
  file "$icon" | grep -q "PNG image data, $s x $s" || fail "icon $icon is not a ${s}x${s} PNG"
done

# The program itself.
[ "$("$K" --version)" = "kaldren 4.0" ] || fail "--version printed '$("$K" --version)'"
out="$("$K" status)" || fail "status failed"
grep -qF "[×] No USB binding configured." <<<"$out" || fail "status printed: $out"
printf 'secret text\n' >"$T/data/note.txt"
out="$(printf 'pw\npw\n' | "$K" encrypt "$T/data/note.txt" --usb "$T/drive")" || fail "encrypt: $out"
[ "$out" = "[✓] Encrypted → $T/data/note.txt.kaldren" ] || fail "encrypt printed: $out"
[ ! -e "$T/data/note.txt" ] || fail "the source is still there"
head -c 8 "$T/data/note.txt.kaldren" | grep -q KALDREN2 || fail "no container magic"
out="$(printf 'pw\n' | "$K" decrypt "$T/data/note.txt.kaldren" --usb "$T/drive")" || fail "decrypt: $out"
[ "$(cat "$T/data/note.txt")" = "secret text" ] || fail "round trip changed the content"
[ ! -e "$T/data/note.txt.kaldren" ] || fail "the container is still there"

# The window module loads from lib/kaldren: without a display, the message
# comes from inside it.
set +e
err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$K" 2>&1 >/dev/null)"
status=$?
set -e
[ $status -eq 1 ] || fail "window without display ended with $status"
grep -qF "No display is available" <<<"$err" || fail "window without display printed: $err"

# A .kaldren file is recognised by its first bytes, whatever its name.
XDG_DATA_DIRS="$P/share" update-mime-database "$P/share/mime" 2>&1 | grep -v '^$' && fail "update-mime-database complained"
grep -q 'application/x-kaldren:\*\.kaldren' "$P/share/mime/globs2" || fail "no glob"
grep -aq 'KALDREN2' "$P/share/mime/magic" || fail "no magic"

# The manual page formats without warnings.
zcat "$P/share/man/man1/kaldren.1.gz" | groff -man -ww -z 2>&1 | grep . && fail "manual page warnings"

# The completion offers the sub-commands and each one's options.
got="$(bash -c 'source "$1"; COMP_WORDS=(kaldren ver); COMP_CWORD=1; _kaldren; echo "${COMPREPLY[*]}"
                COMP_WORDS=(kaldren decrypt --); COMP_CWORD=2; _kaldren; echo "${COMPREPLY[*]}"' \
       _ "$P/share/bash-completion/completions/kaldren")"
[ "$got" = $'verify\n--usb --help' ] || fail "completion gave: $got"

echo "installed program: all checks passed"
