#!/usr/bin/env bash
# The Debian package: built by tools/package-deb.sh, installed with apt-get, started from its desktop entry's
# Exec line under openbox (its window, the title screen on it, closed with 0, its log), then purged, after which
# nothing of it is left but the player's own state folder. All of that happens in a throwaway root: the system
# seen through an overlay whose upper layer is in the test's folder, mounted for each step in a mount namespace of
# its own, so that what apt-get, dpkg and the game write there never reaches the system. Each apt-get runs holding the system's dpkg lock, and the system's packages and the
# game's files on it are checked to be the same after it as before. So it passes whether or not the package is
# installed on this machine, and runs alongside itself from other trees. It needs root, mount namespaces and
# overlayfs, and is skipped elsewhere. Given a PACKAGE built before, elsewhere, it checks that one instead of
# building one (tools/test-fresh-root.sh --deb so checks Debian 12's package on Debian 13): no build, no lintian,
# and its Depends are not compared with the libraries of this system's release.
# Usage: deb_package_test.sh SOURCE_FOLDER PACKAGE_BUILD_FOLDER SEND_CLOSE_REQUEST [PACKAGE]
set -uo pipefail
source_dir=$1 package_build=$2 send_close_request=$3 prebuilt=${4:-}
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "mounting a throwaway root needs root"
for tool in apt-get dpkg unshare chroot python3 openbox xprop; do
  command -v "$tool" >/dev/null || skip "no $tool here"
done

source "$(dirname "$0")/common.sh"
# Stopped, it still ends what it started and removes its folder (the throwaway root with it).
trap 'exit 143' TERM INT HUP
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q)

# The throwaway root: / through an overlay, the devices, processes and kernel objects bound in, an empty /run
# (no daemon of the machine's is reached from inside), and the test's folder and the X server's sockets bound at
# their own paths. Mounted afresh for each step, from the same layers; the mounts end with the step's processes.
layers="$work/layers"
mkdir -p "$layers/upper" "$layers/work" "$layers/root"
enter_root='set -e; layers=$1 work=$2; shift 2; root=$layers/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$root"
for folder in dev proc sys; do mount --rbind "/$folder" "$root/$folder"; done
mount -t tmpfs -o mode=755 tmpfs "$root/run" && mkdir -m 1777 "$root/run/lock"
for folder in "$work" /tmp/.X11-unix; do
  [ -d "$folder" ] && mkdir -p "$root$folder" && mount --bind "$folder" "$root$folder"
done
exec chroot "$root" "$@"'
in_root=(unshare --mount --propagation private -- bash -c "$enter_root" in_root "$layers" "$work")
unshare --mount --propagation private true 2>"$work/probe" || skip "no mount namespace here: $(cat "$work/probe")"
unshare --mount --propagation private mount -t overlay overlay \
  -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$layers/root" 2>"$work/probe" ||
  skip "overlayfs takes no layer in $work over /: $(cat "$work/probe")"
"${in_root[@]}" true 2>"$work/probe" || { fail "could not enter the throwaway root: $(cat "$work/probe")"; exit 1; }

if [ -n "$prebuilt" ]; then
  # Copied into the test's folder, which the root sees.
  mkdir -p "$work/out" && deb=$work/out/$(basename "$prebuilt")
  cp "$prebuilt" "$deb" && [[ "$deb" == *"/orukademu_"*"_amd64.deb" ]] && pass "package given: $(basename "$deb")" ||
    { fail "no package orukademu_*_amd64.deb at $prebuilt"; exit 1; }
else
  "$source_dir/tools/package-deb.sh" --build-dir "$package_build" --out "$work/out" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; fail "tools/package-deb.sh failed"; exit 1; }
  deb=$(tail -n 1 "$work/package.log")
  [[ "$deb" == "$work/out/orukademu_"*"_amd64.deb" && -f "$deb" ]] && pass "package written: $(basename "$deb")" ||
    { cat "$work/package.log"; fail "no package in the output of tools/package-deb.sh"; exit 1; }
  grep -q '^E: ' "$work/package.log" && fail "lintian reports errors: $(grep '^E: ' "$work/package.log")" ||
    pass "lintian reports no error"
fi
# Depends names the font, libdecor's plugin for title bars on Wayland, and (built here) the package of every
# library the packed game asks for.
depends=$(dpkg-deb --field "$deb" Depends)
wanted=(fonts-ipafont-gothic libdecor-0-plugin-1-cairo)
needed=
if [ -z "$prebuilt" ]; then
  dpkg-deb -x "$deb" "$work/unpacked"
  needed=$(objdump -p "$work/unpacked/usr/libexec/orukademu/orukademu" | awk '$1 == "NEEDED" { print $2 }')
  for library in $needed; do
    wanted+=("$(dpkg -S "*/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$library" 2>/dev/null | head -n 1 |
      cut -d: -f1)")
  done
  [ -n "$needed" ] || fail "the packed game asks for no library"
fi
missing=()
for package in "${wanted[@]}"; do
  [[ -n "$package" && ", $depends," == *", $package"[\ ,]* ]] || missing+=("${package:-(no package)}")
done
[ ${#missing[@]} -eq 0 ] && pass "Depends has the font${needed:+ and the packages of $(echo $needed)}: $depends" ||
  fail "Depends lacks ${missing[*]}: $depends${needed:+ (the game needs $(echo $needed))}"

# Whatever bears the game's name where a package puts things, on the system or (with in_root) in the root.
roots=(/usr/games /usr/libexec /usr/share/games /usr/share/applications /usr/share/icons/hicolor /usr/share/man/man6
  /usr/share/doc /etc /var/lib/dpkg/info)
snapshot() { "$@" find "${roots[@]}" 2>/dev/null | grep -i orukademu | sort; }
system_state() { dpkg-query -W -f='${binary:Package} ${Version} ${Status}\n'; snapshot; }
known_in_root() { "${in_root[@]}" dpkg-query -W orukademu >/dev/null 2>&1; }
installed_in_root() { "${in_root[@]}" dpkg-query -W -f='${Status}' orukademu 2>/dev/null | grep -q 'ok installed'; }

# Takes the system's dpkg locks as apt-get does (waiting up to 10 minutes for an install in progress) and holds
# them until its input closes.
lock_system_dpkg='
import fcntl, os, signal, sys
signal.signal(signal.SIGALRM, lambda *_: sys.exit("the system'\''s dpkg lock stayed taken for 10 minutes"))
signal.alarm(600)
for path in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
    fcntl.lockf(os.open(path, os.O_RDWR | os.O_CREAT, 0o640), fcntl.LOCK_EX)
signal.alarm(0)
print("locked", flush=True)
sys.stdin.read()'
# Runs apt-get in the root (its output in LOG) while holding the system's dpkg locks: meanwhile no one else
# changes the system's packages, so any change to them, or to the game's files on the system, is this step's.
# Usage: apt_in_root LOG APT_ARGUMENTS...
apt_in_root() {
  local log=$1 answer= status fd; shift
  coproc locker { python3 -c "$lock_system_dpkg" 2>&1; }
  read -r answer <&"${locker[0]}"
  [ "$answer" = locked ] || { fail "could not take the system's dpkg lock: $answer"; exit 1; }
  system_state >"$work/system-before"
  "${in_root[@]}" "${apt[@]}" "$@" >"$log" 2>&1
  status=$?
  system_state >"$work/system-after"
  fd=${locker[1]}
  exec {fd}>&-
  wait "$locker_PID"
  diff "$work/system-before" "$work/system-after" >"$work/system-changed" &&
    pass "apt-get $1 left the system's packages and files as they were" ||
    { fail "apt-get $1 in the throwaway root changed the system:"; cat "$work/system-changed"; }
  return "$status"
}

# A package of the name already on the system is in the root too: purged there first, so that the root
# starts without it.
if known_in_root; then
  echo "note: the system has a package named orukademu; it is purged in the throwaway root first"
  apt_in_root "$work/purge-first.log" purge orukademu && ! known_in_root ||
    { cat "$work/purge-first.log"; fail "could not purge it in the throwaway root"; exit 1; }
fi
snapshot "${in_root[@]}" >"$work/before"
# What installing it should bring along: itself, and what of its Depends (and theirs, and so on) the system
# lacks, as apt-get predicts without Recommends. On a machine that has all of them, only the package.
installed_packages() {
  "${in_root[@]}" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}
installed_packages >"$work/packages-before"
"${in_root[@]}" "${apt[@]}" -s --no-install-recommends install "$deb" >"$work/predicted.log" 2>&1 ||
  { cat "$work/predicted.log"; fail "apt-get -s could not plan the install"; exit 1; }
awk '$1 == "Inst" && $3 !~ /^\[/ { sub(/:.*/, "", $2); print $2 }' "$work/predicted.log" | sort >"$work/predicted"
grep -qx orukademu "$work/predicted" ||
  { cat "$work/predicted.log"; fail "apt-get -s plans no install of orukademu"; exit 1; }

apt_in_root "$work/install.log" install "$deb" && installed_in_root && pass "apt-get installed the package" ||
  { cat "$work/install.log"; fail "apt-get could not install it"; exit 1; }
# Installed as a player would, with the system's defaults (Recommends too): what it brings beyond what its
# Depends need is only what those packages recommend (the package itself recommends nothing); anything else is
# the package's fault.
installed_packages | comm -13 "$work/packages-before" - >"$work/newly"
[ -z "$(dpkg-deb --field "$deb" Recommends Suggests)" ] && pass "the package recommends and suggests nothing" ||
  fail "the package recommends or suggests: $(dpkg-deb --field "$deb" Recommends Suggests | paste -sd ' ')"
along=$(grep -vx orukademu "$work/predicted" | paste -sd ' ')
comm -13 "$work/predicted" "$work/newly" >"$work/beyond"
recommended=
[ -s "$work/beyond" ] && recommended=$(grep -vx orukademu "$work/newly" |
  xargs "${in_root[@]}" apt-cache depends --installed | awk '$1 ~ /Recommends:$/ { print $2 }' | sort -u)
brought=$(comm -12 "$work/beyond" <(echo "$recommended") | paste -sd ' ')
beyond=$(comm -23 "$work/beyond" <(echo "$recommended") | paste -sd ' ')
left_out=$(comm -23 "$work/predicted" "$work/newly" | paste -sd ' ')
[ -z "$beyond" ] && [ -z "$left_out" ] &&
  pass "installed with it only what its Depends need and the system lacked: ${along:-nothing}; and what those" \
    "recommend: ${brought:-nothing}" ||
  { cat "$work/install.log"; fail "apt-get installed beyond what its Depends need (${along:-nothing}) and what" \
    "they recommend (${brought:-nothing}): ${beyond:-nothing}; planned by apt-get -s but not installed:" \
    "${left_out:-nothing}"; }
for file in /usr/games/orukademu /usr/share/games/orukademu/画像/orukademuTitleBack01.jpg \
  /usr/share/games/orukademu/音楽/orukademuOP.mp3 /usr/share/applications/orukademu.desktop \
  /usr/share/icons/hicolor/48x48/apps/orukademu.png /usr/share/man/man6/orukademu.6.gz \
  /usr/share/doc/orukademu/copyright; do
  "${in_root[@]}" test -f "$file" && pass "installed $file" || fail "missing $file"
done
# What the dynamic linker finds for the installed game there, with the libraries of the root's own release.
"${in_root[@]}" ldd /usr/libexec/orukademu/orukademu >"$work/libraries" 2>&1
grep -q 'not found' "$work/libraries" || ! grep -q '=> /' "$work/libraries" &&
  fail "the installed game lacks libraries: $(grep 'not found' "$work/libraries" | paste -sd ' ')" ||
  pass "the installed game finds every library it asks for: $(awk '$2 == "=>" { print $1 }' "$work/libraries" |
    paste -sd ' ')"
entry=/usr/share/applications/orukademu.desktop
"${in_root[@]}" desktop-file-validate "$entry" && pass "the desktop entry is valid" ||
  fail "desktop-file-validate refused the entry"
"${in_root[@]}" cat "$entry" >"$work/orukademu.desktop"
# Every file the package put in, to see each one gone after the purge.
"${in_root[@]}" bash -c 'dpkg-query -L orukademu | while read -r path; do [ -d "$path" ] || echo "$path"; done' |
  sort >"$work/files"

window_manager=openbox
start_from_desktop_entry "$work/orukademu.desktop" /usr/games/orukademu "from /usr/share/games" "${in_root[@]}"
state="$HOME/.local/state/orukademu"
if [ -n "${wid:-}" ]; then
  "${in_root[@]}" cat /usr/share/games/orukademu/画像/orukademuTitleBack01.jpg >"$work/picture.jpg"
  see_title_screen "$wid" "$work/picture.jpg"
  close_game "$wid"
fi
# The log of a start with everything found (its lines end in CR LF, each after the milliseconds since the
# start): the font the system's (the package's Depends), the picture and the music loaded, the first frame shown,
# the close, and the end as its last line.
tr -d '\r' <"$state/Log.txt" >"$work/log.txt" 2>/dev/null
for line in 'Started$' 'Image: loaded "画像/orukademuTitleBack01.jpg" (600 x 400)' \
  'Sound: loaded "音楽/orukademuOP.mp3"' 'First frame shown' 'Font: IPAGothic (/usr/share/fonts/' \
  "Closed by the window's close request"; do
  grep -q "^[0-9]*:[[:space:]]*$line" "$work/log.txt" && pass "the log has \"${line%\$}\"" ||
    fail "the log lacks \"${line%\$}\""
done
last=$(tail -n 1 "$work/log.txt")
[[ "$last" =~ ^[0-9]+:Ended$ ]] && pass "the log ends with Ended" || fail "the log's last line is not Ended: $last"

apt_in_root "$work/purge.log" purge orukademu && ! known_in_root &&
  pass "apt-get purged the package; dpkg knows it no more" || { cat "$work/purge.log"; fail "the purge failed"; }
snapshot "${in_root[@]}" >"$work/after"
diff "$work/before" "$work/after" >"$work/left" && pass "nothing of the game's is left in the root" ||
  { fail "what the install changed and the purge left:"; cat "$work/left"; }
still=$("${in_root[@]}" bash -c 'while read -r path; do [ -e "$path" ] && echo "$path"; done' <"$work/files")
[ -s "$work/files" ] && [ -z "$still" ] && pass "each of the package's $(wc -l <"$work/files") files is gone" ||
  fail "files of the package still there: ${still:-none were listed}"
left_at_home=$(cd "$HOME" && find . -mindepth 1 -not -path './.local' -not -path './.local/state' \
  -not -path './.local/state/orukademu' -not -path './.local/state/orukademu/*' | sort | tr '\n' ' ')
[ -z "$left_at_home" ] && [ -f "$state/Log.txt" ] && pass "only the player's state folder is left, with its log" ||
  fail "left in the player's home: ${left_at_home:-no state folder}"

finish
