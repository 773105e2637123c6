#!/usr/bin/env bash
# Builds the Windows program with MinGW-w64 (installing what it needs) and packs it for players:
# out/orukademu-windows-x64.zip with orukademu.exe, 画像\orukademuTitleBack01.jpg, 音楽\orukademuOP.mp3 and a
# README.txt. Unzipped anywhere and double-clicked, it plays. Checks that the program imports system DLLs only.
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

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/画像" "$stage/音楽"
cp "$exe" "$stage/orukademu.exe"
cp assets/画像/orukademuTitleBack01.jpg "$stage/画像/"
cp assets/音楽/orukademuOP.mp3 "$stage/音楽/"
# For players on Windows: CR LF line ends, UTF-8 with its byte order mark so that Notepad of any age reads it.
printf '\xef\xbb\xbf' > "$stage/README.txt"
sed 's/$/\r/' >> "$stage/README.txt" <<'TEXT'
オルカデム(開発中) — the title sequence

Unzip the whole folder anywhere and double-click orukademu.exe. It needs Windows 10 or 11 (64-bit) and
nothing else; keep the 画像 and 音楽 folders beside it.

- Click anywhere while the picture rises to skip to the end; on "CLICK TO START" click to show the menu.
- On the menu, click the left half for スタート (start), the right half for リセット (reset: the opening again).
- Close the window (its close button, or Alt+F4) to end. Only one copy runs at a time.
- Windows N editions without the Media Feature Pack play it without the music.

The game writes Log.txt in the folder it is started in (beside orukademu.exe when double-clicked):
what it found, what it could not load and why.
TEXT

mkdir -p out
rm -f out/orukademu-windows-x64.zip
# Python's zipfile marks the Japanese folder names as UTF-8 (general purpose flag bit 11), which Windows'
# own unzipping reads; Info-ZIP's zip leaves the flag off, and Explorer would show them in the OEM code page.
(cd "$stage" && LC_ALL=C.UTF-8 python3 - "$root/out/orukademu-windows-x64.zip" <<'PY'
import sys, zipfile
names = ["orukademu.exe", "画像/orukademuTitleBack01.jpg", "音楽/orukademuOP.mp3", "README.txt"]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        archive.write(name, name)
PY
)
echo "==> Wrote out/orukademu-windows-x64.zip"
python3 -m zipfile -l out/orukademu-windows-x64.zip
