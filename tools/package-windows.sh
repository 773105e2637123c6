#!/usr/bin/env bash
# Builds the Windows program with MinGW-w64 (installing what it needs) and packs it for players:
# out/orukademu-VERSION-windows-x64.zip (VERSION the project's, from CMakeLists.txt) holding one folder,
# orukademu-VERSION/, with orukademu.exe, 画像\orukademuTitleBack01.jpg, 音楽\orukademuOP.mp3 and a README.txt.
# Unzipped anywhere and double-clicked, it plays. Checks that the program imports system DLLs only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/install-deps.sh windows
echo "==> Cross-building for Windows into build-windows-release/"
cmake -S . -B build-windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-windows-release -j"$(nproc)"
exe=build-windows-release/orukademu.exe
x86_64-w64-mingw32-strip "$exe"

tools/check-windows-imports.sh "$exe"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows-release/CMakeCache.txt)
[ -n "$version" ] || { echo "error: no project version in build-windows-release/CMakeCache.txt" >&2; exit 1; }
folder=orukademu-$version
zip=out/$folder-windows-x64.zip
copyright=$(sed -n 's/^Copyright: //p' data/debian/copyright | head -n 1)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$folder/画像" "$stage/$folder/音楽"
cp "$exe" "$stage/$folder/orukademu.exe"
cp assets/画像/orukademuTitleBack01.jpg "$stage/$folder/画像/"
cp assets/音楽/orukademuOP.mp3 "$stage/$folder/音楽/"
# For players on Windows: CR LF line ends, UTF-8 with its byte order mark so that Notepad of any age reads it.
readme=$stage/$folder/README.txt
printf '\xef\xbb\xbf' > "$readme"
sed -e "s/@VERSION@/$version/g" -e "s/@COPYRIGHT@/$copyright/g" -e 's/$/\r/' >> "$readme" <<'TEXT'
オルカデム(開発中) / Orukademu, version @VERSION@, for Windows 10 and 11 (64-bit)

WHAT THIS IS
Orukademu is a small game still in development. This is only its title sequence:
a picture of a sea at dusk rises into a 600 x 400 window while the opening music
plays, then "CLICK TO START" blinks. There is no game behind it yet: スタート
(start) leads to a GAME OVER screen, which stays until you close the window.

HOW TO START IT
1. Unzip first: in Explorer, right-click the zip, choose "Extract All...", and
   open the folder orukademu-@VERSION@ it makes.
2. Double-click orukademu.exe in that folder.
Run from inside the zip (without extracting), Windows copies only orukademu.exe
to a temporary folder: the game then finds no pictures and no music and shows
about seven seconds of black, then the prompt on black, silent. Keep the 画像
and 音楽 folders beside orukademu.exe.

The program is not signed, so Windows SmartScreen may say "Windows protected your
PC" the first time: choose "More info", then "Run anyway" if you trust where you
downloaded it from.

WHAT CLICKS DO (left button, anywhere in the window)
- While the picture rises: jumps to the end, and stops the music.
- On "CLICK TO START": shows the menu スタート / リセット.
- On the menu, the left half is スタート (start): the GAME OVER screen.
  The right half is リセット (reset): the opening plays again from the start.
- Only closing the window ends it: its close button, or Alt+F4.

GOOD TO KNOW
- While the window is minimised or another window is in front, the picture stands
  still; music already playing goes on.
- Only one copy runs at a time: starting it again while it runs does nothing.
- At a display scale of 150 % or more the window is shown twice (or three times)
  as large, each of its pixels a sharp square block.
- On Windows N editions without the Media Feature Pack it plays without music.
- It writes Log.txt in the folder it was started from (beside orukademu.exe
  when double-clicked): what it found, what it could not load and why.

VERSION AND TERMS
Version @VERSION@. Copyright @COPYRIGHT@. All rights reserved.
The game, its picture and its music are the developers' own work. It is in
development and not yet published under a licence: you may play it, but please
do not pass it on.
TEXT

mkdir -p out
rm -f "$zip"
# Python's zipfile marks the Japanese folder names as UTF-8 (general purpose flag bit 11), which Windows'
# own unzipping reads; Info-ZIP's zip leaves the flag off, and Explorer would show them in the OEM code page.
(cd "$stage" && LC_ALL=C.UTF-8 python3 - "$root/$zip" "$folder" <<'PY'
import sys, zipfile
folder = sys.argv[2]
names = ["orukademu.exe", "画像/orukademuTitleBack01.jpg", "音楽/orukademuOP.mp3", "README.txt"]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.write(folder, folder + "/")
    for name in names:
        archive.write(folder + "/" + name, folder + "/" + name)
PY
)
# What a player meets: one folder, and a README.txt Notepad reads (a byte order mark, CR LF throughout).
python3 - "$zip" "$folder" <<'PY'
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
folder = sys.argv[2] + "/"
outside = [name for name in archive.namelist() if not name.startswith(folder)]
readme = archive.read(folder + "README.txt")
lines = readme[3:].split(b"\r\n")
if outside or not readme.startswith(b"\xef\xbb\xbf") or any(b"\n" in line or b"\r" in line for line in lines):
    sys.exit("error: %s: files outside %s (%s), or README.txt not UTF-8 with BOM and CR LF" % (sys.argv[1], folder, outside))
readme[3:].decode("utf-8")
PY
echo "==> Wrote $zip"
python3 -m zipfile -l "$zip"
