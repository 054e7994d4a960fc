#!/usr/bin/env bash
# The main job on this machine: builds if needed, starts KestoOrder under Wine with the stand-in agent
# and the receipt-printer emulator, feeds the sample orders and shows what the agent and printer got.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
bash scripts/setup-machine.sh || exit 1
[ -x build/x86_64/bin/KestoOrder.exe ] || bash scripts/build.sh x86_64 || exit 1
exec /usr/bin/python3 scripts/demo.py "$@"
