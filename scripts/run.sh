#!/usr/bin/env bash
# Installs what is missing, builds, and starts kaldren with the given arguments
# (none opens the window; e.g. `status` runs the command line).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" >&2
exec "$ROOT/build/kaldren" "$@"
