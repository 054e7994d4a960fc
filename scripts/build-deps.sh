#!/usr/bin/env bash
# Builds static OpenSSL and JsonCpp for both Windows architectures from Debian's source
# packages into a cache outside the checkout; reuses what is already there.
# Prints the cache folder of the given architecture when asked: build-deps.sh --print-dir ARCH
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${KESTO_DEPS_CACHE:-/var/cache/kestoorder-deps}
JOBS=${JOBS:-$(nproc)}
SRC=$CACHE/src
mkdir -p "$SRC"

fetch_sources() {
  cd "$SRC"
  if ! ls openssl_*.dsc >/dev/null 2>&1; then
    apt-get source --download-only openssl/bookworm >/dev/null
  fi
  if ! ls libjsoncpp_*.dsc >/dev/null 2>&1; then
    apt-get source --download-only libjsoncpp >/dev/null
  fi
}

dsc_version() { # package -> upstream version from its .dsc name
  local f; f=$(ls "$SRC"/$1_*.dsc | head -n 1)
  f=${f##*/}; f=${f#$1_}; f=${f%.dsc}; echo "${f%%-*}"
}

unpack() { # package dir-name
  local pkg=$1 dir=$2
  if [ ! -d "$SRC/$dir" ]; then
    (cd "$SRC" && dpkg-source --no-check -x "$(ls ${pkg}_*.dsc | head -n 1)" "$dir.tmp" >/dev/null && mv "$dir.tmp" "$dir")
  fi
}

build_openssl() { # arch
  local arch=$1 ver dest target
  ver=$(dsc_version openssl)
  dest=$CACHE/$arch/openssl-$ver
  [ -f "$dest/.done" ] && return 0
  unpack openssl "openssl-$ver"
  local work=$CACHE/build/$arch-openssl-$ver
  rm -rf "$work" && mkdir -p "$work" && cp -a "$SRC/openssl-$ver/." "$work/"
  if [ "$arch" = x86_64 ]; then target=mingw64; else target=mingw; fi
  echo "[deps] OpenSSL $ver for $arch"
  (cd "$work" &&
    ./Configure $target no-shared no-asm no-tests no-module no-legacy no-engine \
       --cross-compile-prefix=$arch-w64-mingw32- --prefix="$dest" --libdir=lib >/dev/null &&
    make -j"$JOBS" build_libs >/dev/null 2>&1 && make install_dev >/dev/null)
  rm -rf "$work"
  touch "$dest/.done"
}

build_jsoncpp() { # arch
  local arch=$1 ver dest
  ver=$(dsc_version libjsoncpp)
  dest=$CACHE/$arch/jsoncpp-$ver
  [ -f "$dest/.done" ] && return 0
  unpack libjsoncpp "jsoncpp-$ver"
  local work=$CACHE/build/$arch-jsoncpp-$ver
  rm -rf "$work"
  echo "[deps] JsonCpp $ver for $arch"
  cmake -S "$SRC/jsoncpp-$ver" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dest" -DCMAKE_INSTALL_LIBDIR=lib \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF >/dev/null
  cmake --build "$work" -j"$JOBS" >/dev/null
  cmake --install "$work" >/dev/null
  rm -rf "$work"
  touch "$dest/.done"
}

if [ "${1:-}" = --print-dir ]; then
  echo "$CACHE/$2"; exit 0
fi

fetch_sources
for arch in x86_64 i686; do
  build_openssl "$arch" &
  build_jsoncpp "$arch"
  wait
done
# A version-free link per architecture, read by the CMake build.
for arch in x86_64 i686; do
  ln -sfn "openssl-$(dsc_version openssl)" "$CACHE/$arch/openssl"
  ln -sfn "jsoncpp-$(dsc_version libjsoncpp)" "$CACHE/$arch/jsoncpp"
done
echo "[deps] ready in $CACHE"
