#!/usr/bin/env bash
# The game's Log.txt, without its times, for a normal run, missing assets, a refused second copy and a lost
# display, on every system: Linux on X11 (Xvfb + openbox) and natively on Wayland (sway), Windows under Wine,
# the page in headless Chromium (where the display cannot go away). The cases are this tree's end-to-end cases,
# run against TREE's builds (build/, build-windows/, build-web/, as tools/test-windows.sh and tools/test-web.sh
# make them), each case's log kept as OUTDIR/SYSTEM/CASE.txt (tests/end_to_end/kept_logs.py). Run it on two
# trees and compare: diff -r OUTDIR1 OUTDIR2. A system whose build TREE lacks is left out, and said so.
# Usage: tools/start-log-transcripts.sh TREE OUTDIR
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tree=$(realpath "$1")
out=$(realpath -m "$2")
cases=$here/tests/end_to_end
mkdir -p "$out"
failed=0

# run SYSTEM CASE COMMAND...: the case, its log kept; its output in OUTDIR/SYSTEM/CASE.out.
run() {
  local system=$1 case=$2
  shift 2
  mkdir -p "$out/$system"
  if ORUKADEMU_KEEP_LOGS="$out/$system" "$@" "$case" >"$out/$system/$case.out" 2>&1; then
    echo "$system $case: passed"
  else
    echo "$system $case: FAILED (see $out/$system/$case.out)"
    failed=1
  fi
}

linux=$tree/build
if [ -x "$linux/orukademu" ]; then
  x11=(python3 "$cases/player_test.py" --game "$linux/orukademu" --assets "$tree/assets"
       --close-helper "$linux/tests/send_close_request" --warp-helper "$linux/tests/warp_pointer")
  for case in window no_assets second_copy; do run linux-x11 "$case" "${x11[@]}"; done
  faults=(python3 "$cases/fault_test.py" --game "$linux/orukademu" --assets "$tree/assets"
          --close-helper "$linux/tests/send_close_request" --fixtures "$tree/tests/fixtures")
  for case in display_lost_at_the_prompt display_cut_during_start; do run linux-x11 "$case" "${faults[@]}"; done
  wayland=(python3 "$cases/wayland_test.py" --game "$linux/orukademu" --assets "$tree/assets"
           --input-helper "$linux/tests/virtual_input" --close-helper "$linux/tests/send_close_request")
  for case in window no_assets second_copy compositor_killed compositor_lost_during_start; do
    run linux-wayland "$case" "${wayland[@]}"
  done
else
  echo "linux: no $linux/orukademu, left out"
fi

windows=$tree/build-windows
if [ -f "$windows/orukademu.exe" ] && [ -x "$linux/tests/send_close_request" ]; then
  [ -d "$windows/wine-template" ] || "$here/tools/make-wine-prefix.sh" "$windows/wine-template" >/dev/null
  wine=(python3 "$cases/player_test.py" --game "$windows/orukademu.exe" --wine-template "$windows/wine-template"
        --assets "$tree/assets" --close-helper "$linux/tests/send_close_request")
  for case in window no_assets second_copy; do run windows "$case" "${wine[@]}"; done
  echo "windows: no lost display (Windows has no handling of its own for it; Wine's X server is not the system's)"
else
  echo "windows: no $windows/orukademu.exe (or no Linux build for the close helper), left out"
fi

page=$tree/build-web/page
if [ -f "$page/orukademu.wasm" ]; then
  # The page packed as tools/package-web.sh packs it.
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  (cd "$page" && LC_ALL=C.UTF-8 /usr/bin/python3 - "$stage/orukademu-web.zip" "$tree/assets" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name in ["index.html", "page.js", "page.css", "orukademu.js", "orukademu.wasm", "glyphs.bin"]:
        archive.write(name, name)
    for name in ["画像/orukademuTitleBack01.jpg", "音楽/orukademuOP.mp3"]:
        archive.write(os.path.join(sys.argv[2], name), name)
PY
  )
  web=(/usr/bin/python3 "$cases/web_player_test.py" --package "$stage/orukademu-web.zip"
       --fixtures "$tree/tests/fixtures" --reference-sound "$tree/build-web/reference/opening.raw" --version 0.1.0)
  for case in window no_assets second_copy; do run web "$case" "${web[@]}"; done
  echo "web: no lost display (a page's display cannot go away while it runs)"
else
  echo "web: no $page/orukademu.wasm, left out"
fi
exit $failed
