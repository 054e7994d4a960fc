#!/usr/bin/env bash
# Builds both Windows architectures: build/x86_64 (run and tested under Wine) and build/i686 (shipped, compile and link).
# A step that fails ends the script with a non-zero code and a line naming the architecture.
# usage: build.sh [x86_64|i686|all]
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
which=${1:-all}
case "$which" in
  x86_64 | i686 | all) ;;
  *) echo "usage: build.sh [x86_64|i686|all]" >&2; exit 2 ;;
esac

bash "$ROOT/scripts/build-deps.sh" || { echo "[build] FAILED: the dependencies"; exit 1; }

# The build's output without its progress lines. The filter's own result never counts (it finds no
# line at all in a build with nothing to do): the build's is taken from PIPESTATUS.
quiet() { grep -Ev '^\[ *[0-9]+%\]|^Consolidate compiler|^gmake' || true; }

build_arch() {
  local arch=$1 tests=$2
  local dir="$ROOT/build/$arch" deps rc
  echo "[build] $arch"
  # Configured again after a configure that failed midway, which leaves a cache but no makefile.
  if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/Makefile" ]; then
    deps=$(bash "$ROOT/scripts/build-deps.sh" --print-dir "$arch") || { echo "[build] FAILED: $arch dependencies"; return 1; }
    cmake -S "$ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch.cmake" \
      -DKESTO_DEPS_DIR="$deps" -DKESTO_BUILD_TESTS="$tests" >/dev/null
    rc=$?
    [ "$rc" -eq 0 ] || { echo "[build] FAILED: $arch configure (exit code $rc)"; return 1; }
  fi
  cmake --build "$dir" -j"$JOBS" 2>&1 | quiet
  rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || { echo "[build] FAILED: $arch build (exit code $rc)"; return 1; }
}

case "$which" in
  x86_64) build_arch x86_64 ON ;;
  i686) build_arch i686 OFF ;;
  all) build_arch x86_64 ON && build_arch i686 OFF ;;
esac
