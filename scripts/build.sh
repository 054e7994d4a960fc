#!/usr/bin/env bash
# Builds both Windows architectures: build/x86_64 (run and tested under Wine) and build/i686 (shipped, compile and link).
# usage: build.sh [x86_64|i686|all]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
which=${1:-all}

bash "$ROOT/scripts/build-deps.sh"

build_arch() {
  local arch=$1 tests=$2
  local dir="$ROOT/build/$arch"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch.cmake" \
      -DKESTO_DEPS_DIR="$(bash "$ROOT/scripts/build-deps.sh" --print-dir "$arch")" \
      -DKESTO_BUILD_TESTS="$tests" >/dev/null
  fi
  echo "[build] $arch"
  cmake --build "$dir" -j"$JOBS" 2>&1 | grep -Ev '^\[ *[0-9]+%\]|^Consolidate compiler|^gmake' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "[build] $arch FAILED"; return 1; }
}

case "$which" in
  x86_64) build_arch x86_64 ON ;;
  i686) build_arch i686 OFF ;;
  all) build_arch x86_64 ON && build_arch i686 OFF ;;
esac
