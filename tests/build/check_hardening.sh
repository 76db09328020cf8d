#!/bin/sh
# Checks with readelf that a release build of the program carries its
# hardening: a position-independent executable (PIE), full RELRO (a GNU_RELRO
# segment and every symbol bound at start-up, BIND_NOW), stack canaries and
# the checked (_FORTIFY_SOURCE) variants of the C library's buffer functions.
# Prints the lines that prove each property.
#   tests/build/check_hardening.sh build/kaldren
set -u
bin="${1:?usage: check_hardening.sh PROGRAM}"
command -v readelf >/dev/null || { echo "readelf is missing (binutils)"; exit 1; }
[ -f "$bin" ] || { echo "no program at $bin"; exit 1; }

header="$(readelf -hW "$bin")" || exit 1
dynamic="$(readelf -dW "$bin")" || exit 1
segments="$(readelf -lW "$bin")" || exit 1
symbols="$(readelf --dyn-syms -W "$bin")" || exit 1

failed=0
# check NAME TEXT PATTERN: passes when PATTERN (extended regex) matches a line of TEXT.
check() {
  lines="$(printf '%s\n' "$2" | grep -E "$3")"
  if [ -n "$lines" ]; then
    printf 'ok   %s\n' "$1"
    printf '%s\n' "$lines" | head -n 3 | sed 's/^/       /'
  else
    printf 'FAIL %s\n' "$1"
    failed=1
  fi
}

check "PIE: ELF type DYN" "$header" 'Type:[[:space:]]+DYN'
check "PIE: dynamic flag PIE" "$dynamic" '\(FLAGS_1\).*PIE'
check "RELRO: GNU_RELRO segment" "$segments" 'GNU_RELRO'
check "RELRO: BIND_NOW" "$dynamic" '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW'
check "stack protector: __stack_chk_fail" "$symbols" '__stack_chk_fail'
check "fortify: checked C library functions" "$symbols" '__[a-z_]+_chk@'
exit "$failed"
