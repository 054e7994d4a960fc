#!/usr/bin/env bash
# The main job on this machine: builds if needed, starts KestoOrder under Wine with the stand-in agent,
# the receipt-printer emulator and a local webhook server, and shows the whole road: an order in, its
# acknowledgement, the kitchen sheet and receipt pictures out, then a failing printer with its toast
# (screenshot) and its report at the webhook server.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
source scripts/no-aslr.sh
kesto_without_aslr bash "$ROOT/scripts/demo.sh" "$@"
bash scripts/setup-machine.sh || exit 1
[ -x build/x86_64/bin/KestoOrder.exe ] || bash scripts/build.sh x86_64 || exit 1
exec /usr/bin/python3 scripts/demo.py "$@"
