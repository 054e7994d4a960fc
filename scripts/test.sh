#!/usr/bin/env bash
# The whole test run: machine set-up, dependencies, both builds, then every test under Wine through
# CTest, as many side by side as the machine has cores (JOBS overrides). Extra arguments go to ctest.
# The Wine template prefix boots while the programs build, and the 32-bit build (compile and link
# only) runs beside the tests at a lower priority. The run fails, saying which, when either build
# fails (the tests do not run after a failed 64-bit build), when a program the 32-bit build makes is
# missing or older than its sources, or when a test fails; tests that could not run show as skipped.
set -uo pipefail
# All in one function, read whole before it runs, so that an edit during a run cannot change it.
main() {
  ROOT=$(cd "$(dirname "$0")/.." && pwd)
  cd "$ROOT"
  source scripts/no-aslr.sh
  kesto_without_aslr bash "$ROOT/scripts/test.sh" "$@"
  JOBS=${JOBS:-$(nproc)}

  bash scripts/setup-machine.sh || exit 1

  source scripts/wine-env.sh
  # Every test of the run gets its folder (prefix, display, temporary files) in here.
  export KESTO_TEST_ROOT
  KESTO_TEST_ROOT=$(mktemp -d /tmp/kesto-tests.XXXXXX) || exit 1
  chmod 711 "$KESTO_TEST_ROOT"
  export KESTO_WINE_TEMPLATE=$KESTO_TEST_ROOT/template
  cleanup() {
    local p
    # The background steps run in sessions of their own: their whole process groups end.
    for p in $(jobs -p); do kill -- "-$p" 2>/dev/null; done
    # A test that CTest ended at its time limit had no chance to end its own wineserver.
    for p in "$KESTO_WINE_TEMPLATE" "$KESTO_TEST_ROOT"/*/prefix; do
      [ -d "$p" ] && WINEPREFIX=$p "$WINESERVER" -k >/dev/null 2>&1
    done
    if [ -n "${KESTO_KEEP:-}" ]; then
      echo "[test] kept $KESTO_TEST_ROOT"
    else
      rm -rf "$KESTO_TEST_ROOT"
    fi
  }
  trap cleanup EXIT

  setsid bash -c 'source scripts/wine-env.sh && kesto_wine_template_boot "$KESTO_WINE_TEMPLATE"' \
    >"$KESTO_TEST_ROOT/template.log" 2>&1 &
  boot=$!
  bash scripts/build.sh x86_64 || { echo "[test] FAILED: the 64-bit build (x86_64), so no test ran"; exit 1; }
  echo "[test] set-up and 64-bit build took ${SECONDS} s"
  # Its log follows the tests' results; a failure is said at once too.
  setsid nice -n 10 bash -c 'bash scripts/build.sh i686 >"$1" 2>&1 ||
    { echo "[test] FAILED: the 32-bit build (i686); its log follows the tests"; exit 1; }' \
    build32 "$KESTO_TEST_ROOT/build-i686.log" &
  build32=$!
  wait "$boot" || { cat "$KESTO_TEST_ROOT/template.log"; echo "[wine] FATAL: the template prefix did not boot"; exit 1; }
  kesto_wine_template_check "$KESTO_WINE_TEMPLATE" "$ROOT" || exit 1
  echo "[wine] template prefix ready, code page 949"

  start=$SECONDS
  (cd build/x86_64 && ctest --output-on-failure --timeout 300 -j "$JOBS" "$@")
  rc=$?
  echo "[test] tests took $((SECONDS - start)) s with $JOBS jobs"
  wait "$build32"
  rc32=$?
  cat "$KESTO_TEST_ROOT/build-i686.log"
  if [ "$rc32" -eq 0 ]; then
    python3 scripts/check_shipped_paths.py --programs build/i686/programs.txt build/i686/bin || rc32=1
  fi
  echo "[test] whole run took ${SECONDS} s"
  [ "$rc" -eq 0 ] || echo "[test] FAILED: tests of the 64-bit build (x86_64)"
  [ "$rc32" -eq 0 ] || echo "[test] FAILED: the 32-bit build (i686)"
  [ "$rc" -eq 0 ] && [ "$rc32" -eq 0 ] || exit 1
  exit 0
}
main "$@"
