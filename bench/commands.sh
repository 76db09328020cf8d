#!/usr/bin/env bash
# Times whole kaldren commands (median of several runs) and their peak memory:
# encrypt/verify/decrypt of a 1 KiB and a 1 GiB file per cipher's default, and
# a folder of 200 small files, with `cp` of the same data for comparison.
#   bench/commands.sh [build-dir] [runs]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
RUNS="${2:-3}"
K="$BUILD/kaldren"
WORK="$(mktemp -d /tmp/kaldren-cmdbench-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"
mkdir -p "$HOME" "$WORK/drive" "$WORK/data"
PW=$'bench\nbench\n'

# median wall seconds and max RSS (KiB) of a command, prepared each run by $1
measure() {
  local label="$1" prepare="$2"; shift 2
  local times=() rss=0
  for ((i = 0; i < RUNS; i++)); do
    eval "$prepare"
    local out
    /usr/bin/time -o "$WORK/time.out" -f "%e %M" "$@" <<<"$PW" >/dev/null 2>&1 || true
    out=$(tail -1 "$WORK/time.out")
    times+=("${out% *}")
    local m="${out#* }"; ((m > rss)) && rss=$m
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-44s %8.2f s  %8d KiB peak RSS\n' "$label" "$median" "$rss"
}

head -c 1024 /dev/urandom > "$WORK/small.src"
head -c $((1 << 30)) /dev/urandom > "$WORK/big.src"
cat "$WORK/big.src" > /dev/null  # into the page cache

for f in small big; do
  measure "cp $f" "rm -f $WORK/data/$f.copy" cp "$WORK/$f.src" "$WORK/data/$f.copy"
  measure "encrypt $f (AES-256-GCM, v1)" "cp $WORK/$f.src $WORK/data/$f; rm -f $WORK/data/$f.kaldren" \
    "$K" encrypt "$WORK/data/$f" --usb "$WORK/drive"
  measure "verify $f" "" "$K" verify "$WORK/data/$f.kaldren" --usb "$WORK/drive"
  cp "$WORK/data/$f.kaldren" "$WORK/data/$f.keep"
  measure "decrypt $f" "cp $WORK/data/$f.keep $WORK/data/$f.kaldren; rm -f $WORK/data/$f" \
    "$K" decrypt "$WORK/data/$f.kaldren" --usb "$WORK/drive"
  rm -f "$WORK/data/$f" "$WORK/data/$f.kaldren" "$WORK/data/$f.keep"
done

rm -f "$WORK/big.src"
mkdir -p "$WORK/folder.src"
for i in $(seq 1 200); do head -c 2048 /dev/urandom > "$WORK/folder.src/f$i"; done
measure "encrypt folder of 200 files" "rm -rf $WORK/folder; cp -r $WORK/folder.src $WORK/folder" \
  "$K" encrypt "$WORK/folder" --usb "$WORK/drive"
measure "decrypt folder of 200 files" \
  "rm -rf $WORK/folder; cp -r $WORK/folder.src $WORK/folder; $K encrypt $WORK/folder --usb $WORK/drive <<<\"\$PW\" >/dev/null" \
  "$K" decrypt "$WORK/folder" --usb "$WORK/drive"

# Per cipher, through the engine directly: 1 GiB, with and without a decoy slot.
OP="$BUILD/kaldren_file_op"
if [ -x "$OP" ]; then
  head -c $((1 << 30)) /dev/urandom > "$WORK/big.src"
  for cipher in 0 1 2; do
    for decoy in 0 1; do
      name="cipher $cipher decoy $decoy"
      measure "engine encrypt 1 GiB, $name" "cp $WORK/big.src $WORK/data/big; rm -f $WORK/data/big.kaldren" \
        "$OP" encrypt "$cipher" "$decoy" "$WORK/data/big"
      measure "engine verify 1 GiB, $name" "" "$OP" verify "$WORK/data/big.kaldren"
      cp "$WORK/data/big.kaldren" "$WORK/data/big.keep"
      measure "engine decrypt 1 GiB, $name" "cp $WORK/data/big.keep $WORK/data/big.kaldren; rm -f $WORK/data/big" \
        "$OP" decrypt "$WORK/data/big.kaldren"
      rm -f "$WORK/data/big" "$WORK/data/big.kaldren" "$WORK/data/big.keep"
    done
  done
fi
