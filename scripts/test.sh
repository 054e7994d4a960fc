#!/usr/bin/env bash
# The whole test run: machine set-up, dependencies, both builds, then every test under Wine through
# CTest, as many side by side as the machine has cores (JOBS overrides). Extra arguments go to ctest.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
JOBS=${JOBS:-$(nproc)}

bash scripts/setup-machine.sh || exit 1
bash scripts/build.sh all || exit 1

source scripts/wine-env.sh
# Every test of the run gets its folder (prefix, display, temporary files) in here.
export KESTO_TEST_ROOT
KESTO_TEST_ROOT=$(mktemp -d /tmp/kesto-tests.XXXXXX) || exit 1
chmod 711 "$KESTO_TEST_ROOT"
export KESTO_WINE_TEMPLATE=$KESTO_TEST_ROOT/template
cleanup() {
  # A test that CTest ended at its time limit had no chance to end its own wineserver.
  local p
  for p in "$KESTO_TEST_ROOT"/*/prefix; do
    [ -d "$p" ] && WINEPREFIX=$p "$WINESERVER" -k >/dev/null 2>&1
  done
  if [ -n "${KESTO_KEEP:-}" ]; then
    echo "[test] kept $KESTO_TEST_ROOT"
  else
    rm -rf "$KESTO_TEST_ROOT"
  fi
}
trap cleanup EXIT
kesto_wine_template "$KESTO_WINE_TEMPLATE" "$ROOT" || exit 1
echo "[wine] template prefix ready, code page 949"

cd build/x86_64
ctest --output-on-failure --timeout 300 -j "$JOBS" "$@"
