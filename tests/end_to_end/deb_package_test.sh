#!/usr/bin/env bash
# The Debian package on this machine: built by tools/package-deb.sh, installed with apt-get, started from its
# desktop entry's Exec line, then purged, after which nothing of it is left but the player's own state folder.
# It installs a system package, so it needs root (CI has it) and is skipped elsewhere. Runs of it, from this
# tree or any other on the machine, take turns through a lock; the package never stays installed after a run,
# and one that a killed run left behind (noted in a marker file) is purged by the next.
# Usage: deb_package_test.sh SOURCE_FOLDER PACKAGE_BUILD_FOLDER SEND_CLOSE_REQUEST
set -uo pipefail
source_dir=$1 package_build=$2 send_close_request=$3
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a Debian package needs root"
command -v apt-get >/dev/null && command -v dpkg >/dev/null || skip "no apt-get and dpkg here"

source "$(dirname "$0")/common.sh"
lock=/run/lock/orukademu-package-test.lock
marker=/run/lock/orukademu-package-test.installed
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)
installed() { dpkg-query -W -f='${Status}' orukademu 2>/dev/null | grep -q 'ok installed'; }
known_to_dpkg() { dpkg-query -W orukademu >/dev/null 2>&1; }
holding_lock=no
# Only while holding the lock: without it, the package may be another run's, in the middle of its test.
purge_ours() {
  if [ "$holding_lock" = yes ] && [ -e "$marker" ]; then
    # A run killed while dpkg worked leaves dpkg interrupted: it finishes its work first, as it asks.
    "${apt[@]}" purge orukademu >"$work/purge-at-exit.log" 2>&1 ||
      { dpkg --configure -a && "${apt[@]}" purge orukademu; } >>"$work/purge-at-exit.log" 2>&1 ||
      cat "$work/purge-at-exit.log"
    known_to_dpkg || rm -f "$marker"
  fi
}
trap 'purge_ours; cleanup' EXIT
trap 'exit 143' TERM INT HUP

# Built before taking the lock, so that runs wait for each other only while a package is installed.
"$source_dir/tools/package-deb.sh" --build-dir "$package_build" --out "$work/out" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; fail "tools/package-deb.sh failed"; exit 1; }
deb=$(tail -n 1 "$work/package.log")
[[ "$deb" == "$work/out/orukademu_"*"_amd64.deb" && -f "$deb" ]] && pass "package written: $(basename "$deb")" ||
  { cat "$work/package.log"; fail "no package in the output of tools/package-deb.sh"; exit 1; }
grep -q '^E: ' "$work/package.log" && fail "lintian reports errors: $(grep '^E: ' "$work/package.log")" ||
  pass "lintian reports no error"
# Depends names the font, and the package of every library the packed game asks for.
depends=$(dpkg-deb --field "$deb" Depends)
dpkg-deb -x "$deb" "$work/unpacked"
needed=$(objdump -p "$work/unpacked/usr/libexec/orukademu/orukademu" | awk '$1 == "NEEDED" { print $2 }')
wanted=(fonts-ipafont-gothic)
for library in $needed; do
  wanted+=("$(dpkg -S "*/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$library" 2>/dev/null | head -n 1 | cut -d: -f1)")
done
missing=()
for package in "${wanted[@]}"; do
  [[ -n "$package" && ", $depends," == *", $package"[\ ,]* ]] || missing+=("${package:-(no package)}")
done
[ -n "$needed" ] && [ ${#missing[@]} -eq 0 ] &&
  pass "Depends has the font and the packages of $(echo $needed): $depends" ||
  fail "Depends lacks ${missing[*]}: $depends (the game needs $(echo $needed))"

exec 9>"$lock"
flock -w 1200 9 || { fail "another run held $lock for 20 minutes"; exit 1; }
holding_lock=yes
if known_to_dpkg; then
  if [ -e "$marker" ]; then
    echo "note: purging the package that an earlier run of this test left installed"
    purge_ours
    known_to_dpkg && { fail "could not purge it"; exit 1; }
  else
    fail "a package named orukademu is on this machine, not installed by this test: left alone"
    exit 1
  fi
fi

# What there is of the game's before, to compare with what is left after the purge: whatever bears its name
# where a package puts things. Only that: other programs may install and remove packages meanwhile.
roots=(/usr/games /usr/libexec /usr/share/games /usr/share/applications /usr/share/icons/hicolor /usr/share/man/man6
  /usr/share/doc /etc /var/lib/dpkg/info)
snapshot() { find "${roots[@]}" 2>/dev/null | grep -i orukademu | sort; }
snapshot >"$work/before"

touch "$marker"
"${apt[@]}" install "$deb" >"$work/install.log" 2>&1 && installed && pass "apt-get installed the package" ||
  { cat "$work/install.log"; fail "apt-get could not install it"; exit 1; }
newly=$(grep -o '[0-9]* newly installed' "$work/install.log" | cut -d' ' -f1)
[ "$newly" = 1 ] && pass "nothing else installed with it" || fail "apt-get installed $newly packages: $(cat "$work/install.log")"
for file in /usr/games/orukademu /usr/share/games/orukademu/画像/orukademuTitleBack01.jpg \
  /usr/share/games/orukademu/音楽/orukademuOP.mp3 /usr/share/applications/orukademu.desktop \
  /usr/share/icons/hicolor/48x48/apps/orukademu.png /usr/share/man/man6/orukademu.6.gz \
  /usr/share/doc/orukademu/copyright; do
  [ -f "$file" ] && pass "installed $file" || fail "missing $file"
done
entry=/usr/share/applications/orukademu.desktop
desktop-file-validate "$entry" && pass "the desktop entry is valid" || fail "desktop-file-validate refused the entry"
# Every file the package put in, to see each one gone after the purge.
dpkg-query -L orukademu | while read -r path; do [ -d "$path" ] || echo "$path"; done | sort >"$work/files"

start_from_desktop_entry "$entry" /usr/games/orukademu "from /usr/share/games"
state="$HOME/.local/state/orukademu"
[ -n "${wid:-}" ] && close_game "$wid"

"${apt[@]}" purge orukademu >"$work/purge.log" 2>&1 && ! known_to_dpkg && rm -f "$marker" &&
  pass "apt-get purged the package; dpkg knows it no more" || { cat "$work/purge.log"; fail "the purge failed"; }
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/left" && pass "nothing of the game's is left on the system" ||
  { fail "what the install changed and the purge left:"; cat "$work/left"; }
still=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/files")
[ -s "$work/files" ] && [ -z "$still" ] && pass "each of the package's $(wc -l <"$work/files") files is gone" ||
  fail "files of the package still there: ${still:-none were listed}"
left_at_home=$(cd "$HOME" && find . -mindepth 1 -not -path './.local' -not -path './.local/state' \
  -not -path './.local/state/orukademu' -not -path './.local/state/orukademu/*' | sort | tr '\n' ' ')
[ -z "$left_at_home" ] && [ -f "$state/Log.txt" ] && pass "only the player's state folder is left, with its log" ||
  fail "left in the player's home: ${left_at_home:-no state folder}"

finish
