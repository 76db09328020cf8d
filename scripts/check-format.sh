#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format (with the
# repository's .clang-format) would make of it; lists each difference.
#   scripts/check-format.sh
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
command -v clang-format >/dev/null || { echo "clang-format is missing (run scripts/setup.sh)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find src tests bench fuzz -name '*.cpp' -print0 -o -name '*.h' -print0)
fi
clang-format --dry-run --Werror "${files[@]}"
echo "[format] ${#files[@]} files match .clang-format"
