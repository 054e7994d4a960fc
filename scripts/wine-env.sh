# Sourced: Wine prefixes with Xvfb (a 1024x768 screen, as on a small POS), the Korean locale and fonts.
#   kesto_wine_start        the demo's and benchmarks' set-up: sets WINEPREFIX, DISPLAY and friends, starts
#                           Xvfb and a persistent wineserver, boots the prefix if new, checks code page 949
#   kesto_wine_stop         stops what kesto_wine_start started
#   kesto_wine_template     makes the booted and checked prefix that each test copies (kesto_wine_copy),
#                           in two steps that scripts/test.sh runs apart: kesto_wine_template_boot, _check
#   kesto_wine_copy         copies a template into a new prefix of its own
#   kesto_link_copy         copies a folder, its program files as hard links
#   kesto_xvfb_start        starts an Xvfb on a free display: sets DISPLAY and KESTO_XVFB_PID
#   kesto_without_aslr      runs the calling script again without address space randomisation
source "$(dirname "${BASH_SOURCE[0]}")/no-aslr.sh"
export WINE64=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export LC_ALL=ko_KR.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

kesto_xvfb_start() {
  # Xvfb picks a free display itself and writes its number once it is ready: two runs that
  # start at the same moment never share a display. Nothing here draws with OpenGL, and Xvfb
  # starts in half the time without it.
  local numfile d
  numfile=$(mktemp "${TMPDIR:-/tmp}/kesto-xvfb.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -extension GLX 3>"$numfile" >/dev/null 2>&1 &
  KESTO_XVFB_PID=$!
  for _ in $(seq 3000); do
    [ -s "$numfile" ] && break
    kill -0 "$KESTO_XVFB_PID" 2>/dev/null || break
    sleep 0.02
  done
  d=$(tr -dc '0-9' <"$numfile")
  rm -f "$numfile"
  if [ -z "$d" ]; then
    echo "[wine] FATAL: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$d KESTO_XVFB_PID
}

# Boots the prefix WINEPREFIX: the windows' fonts, no crash dialog. Its wineserver stays up.
kesto_wine_boot() {
  echo "[wine] new prefix $WINEPREFIX"
  "$WINE64" wineboot -i >/dev/null 2>&1 || true
  local reg
  reg=$(mktemp "${TMPDIR:-/tmp}/kesto-prefix.XXXXXX.reg")
  {
    printf 'REGEDIT4\r\n\r\n'
    # The windows' font families are drawn with the Korean font of the machine.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for f in "malgun gothic" "Malgun Gothic" "verdana" "Verdana" "MS Shell Dlg" "MS Shell Dlg 2" "Gulim" "Tahoma"; do
      printf '"%s"="NanumGothic"\r\n' "$f"
    done
    # A crash ends in the program's own exception filter and its dump; Wine's crash dialog would
    # stay on the screen and hold the crashed process.
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
  } >"$reg"
  "$WINE64" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
  rm -f "$reg"
}

# Code page 949 in WINEPREFIX, asked of a program of the build in root.
kesto_wine_check() {
  local root=$1 cp
  cp=$("$WINE64" "$root/build/x86_64/tests/kesto_probe.exe" acp 2>/dev/null | tr -dc '0-9')
  if [ "$cp" != "949" ]; then
    echo "[wine] FATAL: Wine's ANSI code page is '$cp', not 949 (is the ko_KR.UTF-8 locale generated?)" >&2
    return 1
  fi
}

kesto_wine_start() {
  local root=$1
  export WINEPREFIX=${KESTO_WINEPREFIX:-$root/build/wineprefix}
  if [ -z "${DISPLAY:-}" ] || [ -n "${KESTO_OWN_XVFB:-}" ]; then
    kesto_xvfb_start || return 1
    export KESTO_OWN_XVFB=1
  fi
  local fresh=
  [ -f "$WINEPREFIX/system.reg" ] || fresh=1
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p >/dev/null 2>&1 || true
  [ -z "$fresh" ] || kesto_wine_boot
  kesto_wine_check "$root" || return 1
  echo "[wine] prefix ready, code page 949, DISPLAY=$DISPLAY"
}

kesto_wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "${KESTO_XVFB_PID:-}" ]; then kill "$KESTO_XVFB_PID" 2>/dev/null || true; fi
}

# kesto_wine_template_run DIR COMMAND...: runs COMMAND with DIR as the prefix, with a display and a
# temporary folder (for the server's socket folder) of its own, then ends the prefix's wineserver so
# that the registry is on disk. The machine's printers stay out of it (CUPS_SERVER names no scheduler).
kesto_wine_template_run() {
  local dir=$1
  shift
  (
    export WINEPREFIX=$dir CUPS_SERVER=/nonexistent/kesto-no-cups
    TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/kesto-template.XXXXXX") || exit 1
    export TMPDIR
    trap 'kill "${KESTO_XVFB_PID:-}" 2>/dev/null; rm -rf "$TMPDIR"' EXIT
    kesto_xvfb_start || exit 1
    "$WINESERVER" -p >/dev/null 2>&1 || true
    local ok=0
    "$@" || ok=1
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    # The name of the server's socket folder: a copy that kept it would share this prefix's
    # wineserver instead of starting its own.
    rm -f "$dir/wineserver"
    exit "$ok"
  )
}

# kesto_wine_template_boot DIR: DIR becomes a new booted prefix (needs no build).
kesto_wine_template_boot() {
  rm -rf "$1" && mkdir -p "$1" || return 1
  kesto_wine_template_run "$1" kesto_wine_boot
}

# kesto_wine_template_check DIR ROOT: the booted prefix in DIR passes the code page check with the
# build in ROOT and becomes the template the tests copy.
kesto_wine_template_check() {
  kesto_wine_template_run "$1" kesto_wine_check "$2" || return 1
  touch "$1/.kesto-template"
}

# kesto_wine_template DIR ROOT: both.
kesto_wine_template() {
  kesto_wine_template_boot "$1" && kesto_wine_template_check "$1" "$2"
}

# kesto_link_copy FROM TO: a copy of folder FROM in TO whose program files (modules, fonts, debug
# information) are hard links to FROM's, as they are only read, and whose other files are copied,
# since programs rewrite those in place. A plain copy where hard links cannot be made.
kesto_link_copy() {
  local from=$1 to=$2
  if ! cp -a --link "$from" "$to" 2>/dev/null; then
    rm -rf "$to"
    cp -a "$from" "$to"
    return
  fi
  (cd "$from" && find . -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.sys' -o -iname '*.drv' \
    -o -iname '*.nls' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' -o -iname '*.tlb' -o -iname '*.ds' \
    -o -iname '*.ttf' -o -iname '*.ttc' -o -iname '*.fon' -o -iname '*.debug' \) -print0 |
    xargs -0 -r cp -a --parents --remove-destination -t "$to")
}

# kesto_wine_copy TEMPLATE DIR: a prefix of its own in DIR, copied from a template.
kesto_wine_copy() {
  kesto_link_copy "$1" "$2" || return 1
  rm -f "$2/.kesto-template"
}
