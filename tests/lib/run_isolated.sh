#!/usr/bin/env bash
# Runs one test in a set-up of its own, so that tests can run side by side: a copy of the run's
# template Wine prefix (hence its own wineserver, desktop, spooler, serial ports and DOS devices),
# its own Xvfb display and temporary folder, no CUPS scheduler unless the test starts its own, and
# its own view of the build's program folders, since the programs write logs and settings beside
# themselves.
# usage: run_isolated.sh BUILD_DIR COMMAND [ARG...]
#   Arguments and KESTO_BIN_DIR under BUILD_DIR/bin or BUILD_DIR/tests are turned into the test's view.
#   KESTO_WINE_TEMPLATE  the template prefix (scripts/test.sh makes one per run); without it, one is
#                        made once in BUILD_DIR/wine-template
#   KESTO_TEST_ROOT      the folder the test's own folder goes into (default TMPDIR, else /tmp)
#   KESTO_KEEP           keeps the test's folder
set -uo pipefail
# All in one function, read whole before it runs: a change to this file during a run reaches only
# the tests that start after it.
# A time zone (POSIX form) whose local time is within half an hour of noon now, on UTC's date. The
# test and every program it starts keep clear of midnight so: at midnight the program begins a new
# day's wait numbers, gives the agent its day's first run and starts a new log file, and the times of
# day that tests compare would wrap; a test that crossed it would fail on the clock alone.
noon_zone() {
  local hh mm diff off
  read -r hh mm <<<"$(date -u '+%H %M')"
  diff=$(( 12 * 60 - (10#$hh * 60 + 10#$mm) ))
  if (( diff >= 0 )); then off=$(( (diff + 30) / 60 )); else off=$(( -((30 - diff) / 60) )); fi
  if (( off >= 0 )); then printf '<+%02d>-%d\n' "$off" "$off"; else printf '<-%02d>%d\n' "${off#-}" "${off#-}"; fi
}

main() {
  ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  source "$ROOT/scripts/wine-env.sh"
  kesto_without_aslr /bin/bash "${BASH_SOURCE[0]}" "$@"
  BUILD=$(cd "$1" && pwd) || exit 2
  shift
  [ $# -gt 0 ] || { echo "usage: run_isolated.sh BUILD_DIR COMMAND [ARG...]" >&2; exit 2; }

  template=${KESTO_WINE_TEMPLATE:-}
  if [ -z "$template" ]; then
    template=$BUILD/wine-template
    # The first test of a run without scripts/test.sh makes it; the others wait for it.
    exec 9>"$BUILD/wine-template.lock"
    flock 9
    [ -f "$template/.kesto-template" ] || kesto_wine_template "$template" "$ROOT" >&2 || exit 1
    flock -u 9
    exec 9>&-
  fi
  [ -f "$template/.kesto-template" ] || { echo "[isolated] no template prefix in $template" >&2; exit 1; }

  base=${KESTO_TEST_ROOT:-${TMPDIR:-/tmp}}
  own=$(mktemp -d "$base/kesto-test.XXXXXX") || exit 1
  # A test's own CUPS scheduler runs its backends as another user, who must reach its files.
  chmod 711 "$own"
  child=
  cleanup() {
    trap - EXIT INT TERM
    [ -z "$child" ] || kill -KILL "$child" 2>/dev/null
    if [ -d "$own/prefix" ]; then
      WINEPREFIX=$own/prefix "$WINESERVER" -k >/dev/null 2>&1
      WINEPREFIX=$own/prefix timeout 60 "$WINESERVER" -w >/dev/null 2>&1
    fi
    [ -z "${KESTO_XVFB_PID:-}" ] || kill "$KESTO_XVFB_PID" 2>/dev/null
    if [ -n "${KESTO_KEEP:-}" ]; then
      echo "[isolated] kept $own" >&2
    else
      rm -rf "$own"
    fi
  }
  trap cleanup EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT

  mkdir -p "$own/tmp" "$own/build" "$BUILD/screenshots"
  export TMPDIR=$own/tmp
  export TZ
  TZ=$(noon_zone)
  kesto_wine_copy "$template" "$own/prefix" || { echo "[isolated] FATAL: no copy of $template" >&2; exit 1; }
  export WINEPREFIX=$own/prefix
  # The build's program folders, seen through hard links to their programs; logs of earlier runs stay out.
  for d in bin tests; do
    [ -d "$BUILD/$d" ] || continue
    kesto_link_copy "$BUILD/$d" "$own/build/$d" || { echo "[isolated] FATAL: no view of $BUILD/$d" >&2; exit 1; }
    rm -rf "$own/build/$d/Log"
  done
  ln -s "$BUILD/screenshots" "$own/build/screenshots"
  view() { # path -> the same path in the test's view of the build
    local p=$1
    [[ $p == /* || ! -e $p ]] || p=$PWD/$p
    case "$p" in
      "$BUILD"/bin | "$BUILD"/bin/* | "$BUILD"/tests | "$BUILD"/tests/*) echo "$own/build/${p#"$BUILD"/}" ;;
      *) echo "$1" ;;
    esac
  }
  [ -z "${KESTO_BIN_DIR:-}" ] || export KESTO_BIN_DIR=$(view "$KESTO_BIN_DIR")
  # The machine's scheduler and its queues are other tests' and other runs'.
  export CUPS_SERVER=$own/no-cups-scheduler
  kesto_xvfb_start || exit 1
  "$WINESERVER" -p >/dev/null 2>&1
  # The session's services and the desktop start here, with no pipe of the test's as their output:
  # they outlive the program that starts them, and a test reading that program's output to its end
  # would wait for them. The keeper holds the desktop until the wineserver ends.
  keeper=$BUILD/tests/desktop_keeper.exe
  if [ -f "$keeper" ]; then
    "$WINE64" "$keeper" 86400 </dev/null >/dev/null 2>&1 &
    "$WINE64" "$keeper" 0 </dev/null >/dev/null 2>&1
  else
    "$WINE64" cmd.exe /c exit </dev/null >/dev/null 2>&1
  fi

  args=()
  for a in "$@"; do args+=("$(view "$a")"); done
  "${args[@]}" &
  child=$!
  wait "$child"
  rc=$?
  child=
  exit "$rc"
}
main "$@"
