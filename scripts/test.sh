#!/usr/bin/env bash
# The whole test run: machine set-up, dependencies, both builds, then every test under Wine through CTest.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
JOBS=${JOBS:-$(nproc)}

bash scripts/setup-machine.sh || exit 1
bash scripts/build.sh all || exit 1

source scripts/wine-env.sh
export KESTO_WINEPREFIX=$(mktemp -d /tmp/kesto-wineprefix.XXXXXX)
cleanup() { kesto_wine_stop; rm -rf "$KESTO_WINEPREFIX"; }
trap cleanup EXIT
kesto_wine_start "$ROOT" || exit 1

cd build/x86_64
# One test at a time: the Wine tests share one wineserver, desktop and spooler.
ctest --output-on-failure --timeout 300 "$@"
