#!/usr/bin/env bash
# Photographs the real program for reviewers: starts it under a virtual X
# display with a throw-away HOME and saves PNGs of
#   main_start.png  the main window right after start-up
#   main_bound.png  the main window after binding the drive (green dot,
#                   console lines, toast)
#   alert.png       an alert over the main window
# As root a small tmpfs is mounted under /mnt and serves as the drive;
# otherwise no drive is listed and the binding picture shows the refusal.
#   scripts/screenshots.sh [build-dir] [output-dir]
# Needs Xvfb and ImageMagick (scripts/setup.sh installs both).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"
OUT_DIR="${2:-$ROOT/docs/screenshots}"
BIN="$BUILD_DIR/kaldren"
[ -x "$BIN" ] || { echo "no program at $BIN (build the 'kaldren' target first)" >&2; exit 1; }
for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup.sh)" >&2; exit 1; }
done
mkdir -p "$OUT_DIR"

WORK="$(mktemp -d /tmp/kaldren-shots.XXXXXX)"
DRIVE=""
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  if [ -n "$DRIVE" ]; then umount "$DRIVE" 2>/dev/null || true; rmdir "$DRIVE" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# Private folders: the program keeps all its state below HOME, and every
# picture starts from a fresh one.
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if [ "$(id -u)" -eq 0 ]; then
  DRIVE="$(mktemp -d /mnt/kaldren-usb.XXXXXX)"
  mount -t tmpfs -o size=1m tmpfs "$DRIVE"
else
  echo "not root: no drive is mounted, the binding picture shows the refusal" >&2
fi

# A virtual screen; -displayfd reports the display number it picked.
Xvfb -displayfd 3 -screen 0 1000x960x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"
export QT_QPA_PLATFORM=xcb

# Runs the program with KALDREN_DEMO=$1, waits $2 seconds after its demo step
# (about a second after start-up), and saves the window's area as $3. The
# machine may list other drives under /mnt; ours is selected first.
shoot() {
  local demo="$1" wait_s="$2" name="$3"
  : >"$WORK/app.log"
  rm -rf "$WORK/home"
  mkdir -p "$WORK/home"
  HOME="$WORK/home" KALDREN_DEMO="$demo" KALDREN_DEMO_DRIVE="$DRIVE" "$BIN" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  for _ in $(seq 100); do grep -q '^demo: step' "$WORK/app.log" && break; sleep 0.1; done
  sleep "$wait_s"
  import -display "$DISPLAY" -window root -crop 620x920+0+0 +repage "$WORK/raw.png"
  # Palette-reduced PNGs stay small; the interface has few colours.
  convert "$WORK/raw.png" -strip +dither -colors 64 "PNG8:$OUT_DIR/$name"
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  echo "saved $OUT_DIR/$name"
}

shoot start 0.5 main_start.png
shoot bind 0.6 main_bound.png
shoot alert 0.8 alert.png
