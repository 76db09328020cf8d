#!/usr/bin/env bash
# Photographs the real windows for reviewers: runs the test-only program
# kaldren_shots (tests/gui/shots, one scene per file) under a virtual X
# display with a throw-away HOME and saves its PNGs in docs/screenshots.
#   scripts/screenshots.sh [build-dir] [output-dir] [scene ...]
# As root the drive is a small tmpfs mounted at /media/KALDREN_KEY inside a
# private mount namespace (nobody else sees it, and the picture shows the
# same path every time); otherwise a temporary folder plays the drive.
# Needs Xvfb and ImageMagick (scripts/setup.sh installs both).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
OUT_DIR="${2:-$ROOT/docs/screenshots}"
shift $(($# > 2 ? 2 : $#))
BIN="$BUILD_DIR/kaldren_shots"
[ -x "$BIN" ] || { echo "no program at $BIN (build the 'kaldren_shots' target first)" >&2; exit 1; }
for tool in Xvfb convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup.sh)" >&2; exit 1; }
done
mkdir -p "$OUT_DIR"

WORK="$(mktemp -d /tmp/kaldren-shots.XXXXXX)"
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Private folders: the program and Qt keep their state below HOME.
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$HOME" "$XDG_RUNTIME_DIR"

# A virtual screen; -displayfd reports the display number it picked.
Xvfb -displayfd 3 -screen 0 1000x1000x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start:" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$WORK/display")" QT_QPA_PLATFORM=xcb

mkdir -p "$WORK/raw"
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  # The tmpfs over /media hides whatever is there, in this namespace only.
  unshare --mount --propagation private /bin/sh -eu -c '
    mount -t tmpfs -o size=64k,mode=0755 tmpfs /media
    mkdir /media/KALDREN_KEY
    mount -t tmpfs -o size=1m,mode=0700 tmpfs /media/KALDREN_KEY
    exec "$0" "$@"' "$BIN" "$WORK/raw" --drive /media/KALDREN_KEY "$@"
else
  echo "not root (or no mount namespaces): a temporary folder plays the drive" >&2
  "$BIN" "$WORK/raw" "$@"
fi

# Palette-reduced PNGs stay small; the interface has few colours.
for raw in "$WORK"/raw/*.png; do
  [ -e "$raw" ] || continue
  convert "$raw" -strip +dither -colors 64 "PNG8:$OUT_DIR/$(basename "$raw")"
  echo "saved $OUT_DIR/$(basename "$raw")"
done
