#!/usr/bin/env bash
# The Debian package built here, on Debian 12, as a player on Debian 13 meets it: tools/test-fresh-root.sh
# --debian 13 --deb installs it with apt-get (its Depends from Debian 13's archive) in a throwaway Debian 13 root,
# plays it there and purges it (tests/end_to_end/deb_package_test.sh, of the checkout's committed HEAD, cloned
# into the root). The root is made once by debootstrap and kept in that tool's cache, outside the checkout. It
# needs root, mount and process namespaces, a git checkout and Debian's mirror serving trixie; it is skipped
# without the first three.
# Usage: deb_package_debian13_test.sh SOURCE_FOLDER PACKAGE_BUILD_FOLDER
set -uo pipefail
source_dir=$1 package_build=$2
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making and entering a Debian 13 root needs root"
unshare --mount --pid --fork true 2>/dev/null || skip "no mount and process namespaces here"
command -v git >/dev/null || skip "no git here"
git -C "$source_dir" rev-parse --verify HEAD >/dev/null 2>&1 || skip "$source_dir is no git checkout"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
trap 'exit 143' TERM INT HUP
"$source_dir/tools/package-deb.sh" --build-dir "$package_build" --out "$out" --no-lintian >"$out/package.log" 2>&1 ||
  { cat "$out/package.log"; echo "FAILED: tools/package-deb.sh failed"; exit 1; }
deb=$(tail -n 1 "$out/package.log")
[[ "$deb" == "$out/orukademu_"*"_amd64.deb" && -f "$deb" ]] ||
  { cat "$out/package.log"; echo "FAILED: no package in the output of tools/package-deb.sh"; exit 1; }
"$source_dir/tools/test-fresh-root.sh" --debian 13 --deb "$deb" && echo "ok: the package installs, plays and purges" \
  "on Debian 13" || { echo "FAILED: the package on Debian 13 (the run's logs are named above)"; exit 1; }
