#!/usr/bin/env bash
# A folder of many small files: the flushes to the disk per file (counted
# with strace) and the wall time, for encryption and decryption.
#   bench/small_files.sh [kaldren-binary] [files]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
K="${1:-$ROOT/build/kaldren}"
N="${2:-1000}"
WORK="$(mktemp -d /var/tmp/kaldren-small-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"
mkdir -p "$HOME" "$WORK/drive" "$WORK/folder"
for i in $(seq 1 "$N"); do head -c 1024 /dev/urandom >"$WORK/folder/f$i"; done
sync

syncs() {  # fsync + fdatasync calls of a strace -c summary
  awk '$NF == "fsync" || $NF == "fdatasync" {n += $4} END {print n + 0}' "$1"
}

printf 'pw\npw\n' | strace -f -c -o "$WORK/enc.strace" "$K" encrypt "$WORK/folder" --usb "$WORK/drive" >/dev/null
enc=$(syncs "$WORK/enc.strace")
printf 'pw\n' | strace -f -c -o "$WORK/dec.strace" "$K" decrypt "$WORK/folder" --usb "$WORK/drive" >/dev/null
dec=$(syncs "$WORK/dec.strace")
awk -v n="$N" -v e="$enc" -v d="$dec" 'BEGIN {
  printf "encrypt %d files: %d fsyncs (%.1f per file)\n", n, e, e / n
  printf "decrypt %d files: %d fsyncs (%.1f per file)\n", n, d, d / n }'

# Wall time without strace.
/usr/bin/time -f "encrypt $N files: %e s wall" -- sh -c \
  "printf 'pw\npw\n' | '$K' encrypt '$WORK/folder' --usb '$WORK/drive' >/dev/null"
/usr/bin/time -f "decrypt $N files: %e s wall" -- sh -c \
  "printf 'pw\n' | '$K' decrypt '$WORK/folder' --usb '$WORK/drive' >/dev/null"
