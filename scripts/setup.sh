#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds incrementally. Quiet and quick when all is present.
#   scripts/setup.sh [build-dir]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libssl-dev nlohmann-json3-dev libcli11-dev libicu-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-noto-color-emoji fontconfig
  xvfb xauth x11-apps imagemagick trayer xdotool libxcb-xinput-dev
  clang libclang-rt-14-dev clang-format
  time util-linux
  desktop-file-utils appstream shared-mime-info file groff-base dpkg-dev strace
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "[setup] installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Configures a new build folder, and again whenever KALDREN_CMAKE_ARGS differ
# from those it was last configured with (CI's -DKALDREN_WERROR=ON must never
# be lost to a folder configured without it).
ARGS_STAMP="$BUILD_DIR/.kaldren-cmake-args"
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ "$(cat "$ARGS_STAMP" 2>/dev/null)" != "${KALDREN_CMAKE_ARGS:-}" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${KALDREN_CMAKE_ARGS:-} >/dev/null
  printf '%s' "${KALDREN_CMAKE_ARGS:-}" >"$ARGS_STAMP"
fi
# Show warnings and errors, not the progress lines.
set +e
cmake --build "$BUILD_DIR" --parallel "$(nproc)" 2>&1 | grep -Ev '^\[[0-9]+/[0-9]+\] |^ninja: no work to do'
status=${PIPESTATUS[0]}
set -e
exit "$status"
