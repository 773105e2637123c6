#!/usr/bin/env bash
# Builds the game for Debian and writes out/orukademu_<version>_amd64.deb from its CMake install (CPack's DEB
# generator): the launcher in /usr/games, the pictures and music under /usr/share/games/orukademu, the desktop
# entry, icons, man page and copyright file. Depends is what dpkg-shlibdeps finds the game linked against, and
# the Japanese Gothic font. Then lintian looks at it.
# Usage: tools/package-deb.sh [--build-dir DIR] [--out DIR] [--no-lintian]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build="$source_dir/build-deb" out="$source_dir/out" lintian=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --no-lintian) lintian=no; shift ;;
    *) echo "usage: $0 [--build-dir DIR] [--out DIR] [--no-lintian]" >&2; exit 2 ;;
  esac
done

"$source_dir/tools/install-deps.sh" package

echo "==> Building for the package into $build"
# Debian's own compiler and linker flags, with all its hardening (bindnow and PIE too).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DBUILD_TESTING=OFF -DORUKADEMU_DEBIAN_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
  -DORUKADEMU_INSTALL_DATADIR=share/games/orukademu >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" -j"$(nproc)" --target orukademu debian_documents

echo "==> Packaging"
rm -f "$build"/orukademu_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
mkdir -p "$out"
debs=("$build"/orukademu_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "error: cpack wrote no orukademu_*_amd64.deb:"; cat "$build/cpack.log"; exit 1; }
deb="$out/$(basename "${debs[0]}")"
mv "${debs[0]}" "$deb"
dpkg-deb --field "$deb" Depends | sed 's/^/    Depends: /'

if [ "$lintian" = yes ]; then
  echo "==> lintian (the warnings left are explained in docs/packaging.md)"
  lintian --fail-on error --info "$deb"
fi
echo "$deb"
