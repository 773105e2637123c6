# What the shell end-to-end tests share: a work folder removed at exit (with the processes they started), what a
# failed case saw kept (keep_evidence), pass and fail lines with a count, waiting for a condition, and starting the
# installed game as the desktop does. Sourced; the caller sets xvfb_pid and game_pid to the processes to end.
work=$(mktemp -d)
xvfb_pid= game_pid=
evidence_from=$PWD failed_lines=()
cleanup() {
  local code=$?
  if [ "$code" -ne 0 ] && [ "$code" -ne 77 ] || [ "$failures" -gt 0 ]; then
    [ -n "$xvfb_pid" ] && timeout 20 import -display "$DISPLAY" -window root "$work/screen-at-failure.png" 2>/dev/null
    [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
    keep_evidence "exit code $code"
  fi
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failed_lines+=("FAILED: $*"); failures=$((failures + 1)); }

# What a failed case saw, in a folder of its own that no later run touches, as tests/end_to_end/evidence.py keeps
# it for the Python cases: BUILD/failed/CASE-TIME-PID (BUILD the build tree ctest runs in, the nearest folder above
# holding CMakeCache.txt; ORUKADEMU_FAILED_DIR instead of BUILD/failed if set), with failure.txt (the FAILED lines),
# the text files and screenshots of the work folder's top two levels and the player's Log.txt (state_log).
keep_evidence() {
  local case parent=$evidence_from folder
  case=$(basename "$0" _test.sh)_end_to_end${ORUKADEMU_PRESENT:+_$ORUKADEMU_PRESENT}
  until [ -e "$parent/CMakeCache.txt" ] || [ "$parent" = / ]; do parent=$(dirname "$parent"); done
  [ "$parent" = / ] && parent=$evidence_from
  parent=${ORUKADEMU_FAILED_DIR:-$parent/failed}
  folder=$parent/$case-$(date +%Y%m%d-%H%M%S)-$$
  mkdir -p "$parent" && mkdir "$folder" || { echo "evidence not kept: no new folder $folder"; return; }
  { echo "$case failed ($1) at $(date '+%Y-%m-%d %H:%M:%S %Z')"; printf '%s\n' "${failed_lines[@]}"; } \
    >"$folder/failure.txt"
  (cd "$work" && find . -maxdepth 2 -type f -size -8M \( -name '*.log' -o -name '*.txt' -o -name '*.out' \
    -o -name '*.png' -o -name output \) -print0 | xargs -0r cp --parents -t "$folder")
  [ -n "${state_log:-}" ] && cp "$state_log" "$folder/Log.txt" 2>/dev/null
  echo "evidence kept in $folder"
}

# Polls a command until it succeeds or the seconds run out.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Starts a display of our own (Xvfb picks a free number, and writes it with a newline once clients can
# connect) and exports DISPLAY. -noreset: without it the server resets each time its last client leaves, and
# a reset closes any client still halfway through connecting (the game, while xdotool looks for its window).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 10 grep -q '^[0-9][0-9]*$' "$work/display" || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# Starts openbox on the display (as installed, whatever the user running the test has configured for it) and waits
# until it manages it: it names itself on the root window before it handles any window's request to be shown (a
# window that asks meanwhile is never shown), and what --startup runs comes once it is running. It ends with the
# display.
start_window_manager() {
  XDG_CONFIG_HOME="$work/openbox-config" openbox --sm-disable --startup "touch $(printf %q "$work/openbox-running")" \
    >"$work/openbox.log" 2>&1 &
  managing() {
    [ -e "$work/openbox-running" ] || return 1
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) && [[ "$check" == *"window id #"* ]] &&
      xprop -id "${check##*# }" _NET_WM_NAME 2>/dev/null | grep -q Openbox
  }
  wait_for 30 managing && pass "openbox manages the display" ||
    { fail "openbox did not start:"; cat "$work/openbox.log"; }
}

# Sends the window a close request, as its close button does, and expects the game (game_pid) to end with 0.
# Needs send_close_request set to the helper that sends it.
close_game() {
  "$send_close_request" "$1"
  if wait_for 10 bash -c "! kill -0 $game_pid 2>/dev/null"; then
    wait "$game_pid"
    local code=$?
    game_pid=
    [ "$code" -eq 0 ] && pass "closed with exit code 0" || fail "closed with exit code $code"
  else
    fail "the game did not end after a close request"
  fi
}

# Starts the installed game as the desktop would, on a display of our own, by a player with a home of their own
# and no XDG folders set, from a folder that is not the game's: the desktop entry's Exec line, which must be
# EXEC. Then waits for its window (wid) and for the log in the player's state folder (state_log) to show the
# picture and the music loaded, found where the install put them (WHERE). The Exec line runs under RUNNER, if
# given (a command that runs it where the game is installed, such as a chroot). With window_manager=openbox set,
# openbox manages the display before the game starts.
# Usage: start_from_desktop_entry ENTRY EXEC WHERE [RUNNER...]
start_from_desktop_entry() {
  local entry=$1 expected=$2 where=$3 exec_line
  shift 3
  start_xvfb
  [ "${window_manager:-}" = openbox ] && start_window_manager
  export SDL_AUDIODRIVER=dummy HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
  # A session bus that is not there: a desktop has one, and where none is named libdbus starts one of its own
  # through dbus-launch (SDL asks for it once the window has the focus), which writes ~/.dbus.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
  unset XDG_STATE_HOME XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ "$exec_line" = "$expected" ] && pass "Exec names the installed launcher, $expected" || fail "Exec=$exec_line"
  (cd / && exec "$@" "$exec_line") &
  game_pid=$!
  wid=
  find_window() { wid=$(xdotool search --onlyvisible --name 'オルカデム' 2>/dev/null | head -n 1); [ -n "$wid" ]; }
  wait_for 20 find_window && pass "the window appeared" || fail "no window appeared"
  state_log="$HOME/.local/state/orukademu/Log.txt"
  loaded() { grep -q 'Image: loaded' "$state_log" 2>/dev/null && grep -q 'Sound: loaded' "$state_log"; }
  wait_for 10 loaded && pass "picture and music found $where; the log is in the state folder" ||
    { fail "the log in $state_log does not show both assets loaded:"; cat "$state_log" 2>/dev/null; }
}

# Waits for the title screen in window WID as the scroll-in leaves it: the picture (PICTURE, a 600 x 400 JPEG) at
# the top filling the client area, and the prompt on it in white (14 characters of 16 pixels at (200, 240)). The
# game draws in 16-bit colour, so a pixel of the picture may be a few levels off; outside the prompt's box none
# may be further off. On a busy machine the scroll-in's 6.7 s may take longer: up to a minute.
see_title_screen() {
  local window=$1 picture=$2 shot=$work/title-screen.png differing= white=
  local box=(-fill black -draw 'rectangle 200,240 423,255')
  convert "$picture" "${box[@]}" "$work/picture-outside-prompt.png"
  shows_title_screen() {
    import -window "$window" "$shot" 2>/dev/null || return 1
    convert "$shot" "${box[@]}" "$work/shot-outside-prompt.png" || return 1
    differing=$(compare -metric AE -fuzz 4% "$work/shot-outside-prompt.png" "$work/picture-outside-prompt.png" \
      null: 2>&1)
    white=$(convert "$shot" -crop 224x16+200+240 +repage -separate -evaluate-sequence min -threshold 90% \
      -format '%[fx:round(mean*w*h)]' info:)
    [ "$differing" = 0 ] && [ "$white" -ge 100 ]
  }
  wait_for 60 shows_title_screen &&
    pass "the title screen: the picture fills the window (no pixel outside the prompt's box off) and the prompt" \
      "is on it ($white white pixels)" ||
    fail "no title screen within a minute: the last look ($shot) has ${differing:-no count of} pixels off the" \
      "picture outside the prompt's box and ${white:-no} white pixels in the box"
}

# Ends the run: the count of failures, and the exit status.
finish() {
  echo "$failures failed"
  [ "$failures" -eq 0 ]
}
