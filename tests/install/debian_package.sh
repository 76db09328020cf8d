#!/usr/bin/env bash
# Builds the Debian package with CPack and checks what it holds and that its
# dependencies were read from the binaries (Qt for the window module, OpenSSL
# for the program).
#   tests/install/debian_package.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
T="$(mktemp -d /tmp/kaldren-deb-XXXXXX)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$T" >"$T/cpack.log" 2>&1) || { cat "$T/cpack.log"; fail "cpack failed"; }
deb="$(ls "$T"/kaldren_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libssl3 libqt6widgets6 libicu72; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/kaldren ./usr/lib/kaldren/kaldren-window.so ./usr/share/man/man1/kaldren.1.gz \
         ./usr/share/mime/packages/kaldren.xml ./usr/share/icons/hicolor/256x256/apps/kaldren.png; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
echo "package: $(basename "$deb"), Depends: $depends"
