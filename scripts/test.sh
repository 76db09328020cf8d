#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite through CTest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
cd "$ROOT/build"
exec ctest --output-on-failure --parallel 2 --timeout 600 "$@"
