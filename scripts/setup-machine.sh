#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for the Windows cross build and the Wine test run.
set -euo pipefail

PKGS=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
      wine wine64 xvfb xauth fonts-nanum socat cups cups-bsd cmake make
      dpkg-dev locales python3 imagemagick ca-certificates openssl python3-pil fonts-wine)

# deb-src entries mirroring the machine's own deb entries of its release (same URIs, suites,
# components and keyring), so the dependency sources come from wherever its packages come from.
# KESTO_APT_DIR (default /etc/apt) and KESTO_RELEASE (default the system's codename) are for the tests.
apt_dir=${KESTO_APT_DIR:-/etc/apt}
release=${KESTO_RELEASE:-$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")}
own_src=kesto-deb-src.sources

# Prints one deb822 stanza per configured deb entry whose suites are the release or its updates,
# read from the deb822 *.sources files and the one-line sources.list files.
derive_deb_src() {
  local files=()
  [ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
  for f in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != "$own_src" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v release="$release" '
    function ours(suite) { return release != "" && (suite == release || index(suite, release "-") == 1) }
    function emit(   n, i, list, s, out) {
      if (!is_deb || enabled == "no" || uris == "" || comps == "") return
      n = split(suites, list, " "); out = ""
      for (i = 1; i <= n; i++) if (ours(list[i])) out = out (out == "" ? "" : " ") list[i]
      if (out == "") return
      if (printed) print ""
      printed = 1
      print "Types: deb-src"; print "URIs: " uris; print "Suites: " out; print "Components: " comps
      if (keyring != "") print "Signed-By: " keyring
    }
    function reset() { is_deb = 0; enabled = ""; uris = ""; suites = ""; comps = ""; keyring = "" }
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    FNR == 1 { if (deb822) emit(); reset(); deb822 = (FILENAME ~ /\.sources$/) }
    deb822 {
      if ($0 ~ /^[ \t]*$/) { emit(); reset(); next }
      if ($0 ~ /^#/ || $0 !~ /^[A-Za-z-]+:/) next
      key = tolower(substr($0, 1, index($0, ":") - 1)); val = trim(substr($0, index($0, ":") + 1))
      if (key == "types") { n = split(val, t, " "); for (i = 1; i <= n; i++) if (t[i] == "deb") is_deb = 1 }
      else if (key == "uris") uris = val
      else if (key == "suites") suites = val
      else if (key == "components") comps = val
      else if (key == "enabled") enabled = tolower(val)
      else if (key == "signed-by") keyring = val
      next
    }
    {
      line = $0; sub(/#.*/, "", line); line = trim(line)
      if (line !~ /^deb[ \t]/) next
      reset(); is_deb = 1; line = trim(substr(line, 4))
      if (substr(line, 1, 1) == "[") {
        opts = substr(line, 2, index(line, "]") - 2); line = trim(substr(line, index(line, "]") + 1))
        n = split(opts, o, " ")
        for (i = 1; i <= n; i++) if (o[i] ~ /^signed-by=/) keyring = substr(o[i], 11)
      }
      n = split(line, w, " "); if (n < 3) next
      uris = w[1]; suites = w[2]; comps = w[3]
      for (i = 4; i <= n; i++) comps = comps " " w[i]
      emit(); reset()
    }
    END { if (deb822) emit() }
  ' "${files[@]}"
}

if [ "${1:-}" = "--print-deb-src" ]; then
  derive_deb_src
  exit 0
fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

has_own_deb_src() {
  grep -qs '^deb-src' "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list && return 0
  for f in "$apt_dir"/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != "$own_src" ] && grep -qs '^Types:.*deb-src' "$f" && return 0
  done
  return 1
}
if ! has_own_deb_src; then
  entry=$(derive_deb_src)
  if [ -z "$entry" ]; then
    echo "[setup] no deb entry of release '$release' found to derive deb-src from" >&2
  elif [ "$entry" != "$(cat "$apt_dir/sources.list.d/$own_src" 2>/dev/null)" ]; then
    printf '%s\n' "$entry" > "$apt_dir/sources.list.d/$own_src"
    need_update=1
  fi
fi

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Korean locale, so that Wine reports code page 949.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR.utf8$'; then
  sed -i 's/^# *ko_KR.UTF-8 UTF-8/ko_KR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
echo "[setup] machine ready"
