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

# OpenSSL's configuration, part of its cache folder's name: a cache that holds a build of another
# configuration builds this one beside it, and the version-free link moves to it.
#   sealed: the folders compiled into the library (configuration file, default certificates,
#     provider modules, engines) are a folder under Program Files, which only administrators can
#     write, and not the Linux prefix, which Windows reads as a folder of that name at the root of
#     the current drive that any user may create. The programs read none of them anyway: they load
#     no configuration file and build their trust from the Windows store (common/RequestControlTrust).
#   no-dso: the library cannot load a DLL at all, so no provider or engine can be planted.
#   no-autoload-config: the library never reads a configuration file by itself (the programs
#     also settle "no configuration" first thing, common/OpenSslInit).
#   asm on x86_64: the assembler routines (AES-NI, SHA, bignum), several times the C speed on
#     downloads. Not on i686: its assembler output has relocations the mingw assembler refuses.
OPENSSL_TAG=sealed1
OPENSSL_WINDIR="C:/Program Files/Common Files/KestoOrder/OpenSSL"

build_openssl() { # arch
  local arch=$1 ver dest target
  ver=$(dsc_version openssl)
  dest=$CACHE/$arch/openssl-$ver-$OPENSSL_TAG
  [ -f "$dest/.done" ] && return 0
  unpack openssl "openssl-$ver"
  local work=$CACHE/build/$arch-openssl-$ver-$OPENSSL_TAG
  rm -rf "$work" && mkdir -p "$work" && cp -a "$SRC/openssl-$ver/." "$work/"
  local asm=
  if [ "$arch" = x86_64 ]; then target=mingw64; else target=mingw; asm=no-asm; fi
  echo "[deps] OpenSSL $ver ($OPENSSL_TAG) for $arch"
  # The folders are make variables: Configure takes --openssldir as a path of the build machine.
  local dirs=(OPENSSLDIR="$OPENSSL_WINDIR/ssl" ENGINESDIR="$OPENSSL_WINDIR/engines-3"
              MODULESDIR="$OPENSSL_WINDIR/ossl-modules")
  (cd "$work" &&
    ./Configure $target $asm no-shared no-dso no-autoload-config no-tests no-module no-legacy no-engine \
       --cross-compile-prefix=$arch-w64-mingw32- --prefix="$dest" --libdir=lib >/dev/null &&
    make -j"$JOBS" "${dirs[@]}" build_libs >/dev/null 2>&1 && make "${dirs[@]}" install_dev >/dev/null)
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
  openssl_job=$!
  build_jsoncpp "$arch"
  wait "$openssl_job"  # a failed OpenSSL build stops here, not later in the link
done
# A version-free link per architecture, read by the CMake build.
for arch in x86_64 i686; do
  ln -sfn "openssl-$(dsc_version openssl)-$OPENSSL_TAG" "$CACHE/$arch/openssl"
  ln -sfn "jsoncpp-$(dsc_version libjsoncpp)" "$CACHE/$arch/jsoncpp"
done
echo "[deps] ready in $CACHE"
