# Sourced: a throw-away Wine prefix with Xvfb (a 1024x768 screen, as on a small POS), a persistent wineserver, the Korean locale and fonts.
#   kesto_wine_start   sets WINEPREFIX, DISPLAY and friends, starts Xvfb and wineserver, checks code page 949
#   kesto_wine_stop    stops what kesto_wine_start started
export WINE64=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export LC_ALL=ko_KR.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

kesto_wine_start() {
  local root=$1
  export WINEPREFIX=${KESTO_WINEPREFIX:-$root/build/wineprefix}
  if [ -z "${DISPLAY:-}" ] || [ -n "${KESTO_OWN_XVFB:-}" ]; then
    # Xvfb picks a free display itself and writes its number once it is ready: two runs that
    # start at the same moment never share a display.
    local numfile
    numfile=$(mktemp /tmp/kesto-xvfb.XXXXXX)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
    KESTO_XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
    local d
    d=$(tr -dc '0-9' <"$numfile")
    rm -f "$numfile"
    if [ -z "$d" ]; then
      echo "[wine] FATAL: Xvfb did not start" >&2
      return 1
    fi
    export DISPLAY=:$d KESTO_OWN_XVFB=1
  fi
  local fresh=
  [ -f "$WINEPREFIX/system.reg" ] || fresh=1
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p >/dev/null 2>&1 || true
  if [ -n "$fresh" ]; then
    echo "[wine] new prefix $WINEPREFIX"
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    # The windows' font families are drawn with the Korean font of the machine.
    for f in "malgun gothic" "Malgun Gothic" "verdana" "Verdana" "MS Shell Dlg" "MS Shell Dlg 2" "Gulim" "Tahoma"; do
      "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$f" /d "NanumGothic" /f >/dev/null 2>&1
    done
    # A crash ends in the program's own exception filter and its dump; Wine's crash dialog would
    # stay on the screen and hold the crashed process.
    "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    "$WINESERVER" -p >/dev/null 2>&1 || true
  fi
  local cp
  cp=$("$WINE64" "$root/build/x86_64/tests/kesto_probe.exe" acp 2>/dev/null | tr -dc '0-9')
  if [ "$cp" != "949" ]; then
    echo "[wine] FATAL: Wine's ANSI code page is '$cp', not 949 (is the ko_KR.UTF-8 locale generated?)" >&2
    return 1
  fi
  echo "[wine] prefix ready, code page 949, DISPLAY=$DISPLAY"
}

kesto_wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "${KESTO_XVFB_PID:-}" ]; then kill "$KESTO_XVFB_PID" 2>/dev/null || true; fi
}
