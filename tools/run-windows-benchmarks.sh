#!/usr/bin/env bash
# The Windows section of the benchmarks (tools/run-benchmarks.sh runs it last; `tools/run-benchmarks.sh --only
# windows` runs it alone): the Windows build under Wine beside the Win32 floors (bench/floor_win32.cpp), in
# interleaved rounds, on an Xvfb display of its own under openbox, sound through Wine's PulseAudio driver
# (winepulse) into a null sink of a PulseAudio server of its own; 96 DPI and 192 DPI each in a Wine prefix of
# its own (LogPixels set as the Wine player cases set it), each prefix with its wineserver kept running (-p)
# over all the runs. Each round:
#   game_prompt             the game at its blinking prompt (the scroll-in over), the window in front;
#   game_over               the game clicked through to its still game-over screen at 1 s (nothing moves there);
#   game_minimised          the same as game_prompt, minimised at the prompt;
#   game_scroll_96/_192     the game in its scroll-in, at 96 and 192 DPI (scale 1 and 2);
#   floor_still             the floor that draws once, then only waits, no sound;
#   floor_still_minimised   the same, minimised at the same time after its window showed;
#   floor_still_sound       the same with a silent WASAPI stream open (for reference: the game's should be stopped
#                           while silent);
#   floor_every_frame_96/_192  the floor that shows every frame, at 96 and 192 DPI.
# CPU (as % of one core) of the program's process, of its prefix's wineserver, of Xvfb, of the sound server, and of
# Wine's other processes in the prefix (services, explorer, ...), over the same windows timed from the moment
# the window shows: the scroll-in from 1.5 s to 5.5 s (it lasts 6.7 s), the still screen from 10 s to 1 s before
# the end (SECONDS, 20 by default; minimised at 8 s). Medians of the rounds (ROUNDS, 3 by default), and the goals,
# met or missed: a benchmark, no test; nothing passes or fails. Builds into build-windows/ (the game as given
# there, whatever it is at the moment), keeps its figures under build-windows/bench-results/.
# With RUNS set to names of the runs above (space-separated), only those run. Each run also keeps, under
# threads/, the run time and context switches of each thread of the program's process over its window.
# GAME=PATH runs that build of orukademu.exe instead of build-windows/'s (an earlier one, to set beside).
# Usage: [RUNS="NAME..."] [GAME=PATH] tools/run-windows-benchmarks.sh [SECONDS >= 14] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20} rounds=${2:-3}
[ "$seconds" -ge 14 ] || { echo "usage: $0 [SECONDS >= 14] [ROUNDS]" >&2; exit 2; }

tools/install-deps.sh windows
build=$root/build-windows
echo "==> Cross-building the game and the Win32 floors into build-windows/"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >/dev/null
cmake --build "$build" -j6 --target orukademu floor_win32
tools/make-wine-prefix.sh "$build/wine-template"
results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"

work=$(mktemp -d)
pids=()
cleanup() {
  for prefix in "$work"/wine-*; do
    [ -d "$prefix" ] && { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; }
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 30 s for a command to succeed.
wait_until() {
  local what=$1; shift
  for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "error: $what did not happen in 30 s" >&2
  exit 1
}

# The display, 1920 x 1080 (room for the window at scale 2), and openbox managing it.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
wait_until "Xvfb's start" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
mkdir -p "$work/runtime" "$work/home" "$work/config" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home LC_ALL=C.UTF-8 WINEDEBUG=-all
XDG_CONFIG_HOME=$work/config openbox --sm-disable --startup "touch $work/openbox-running" >"$work/openbox.log" 2>&1 &
pids+=("$!")
wait_until "openbox's start" test -e "$work/openbox-running"

# The sound server, with a null sink as its only sink.
export PULSE_SERVER=unix:$work/pulse.socket
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -F /dev/null \
  "--load=module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1" \
  "--load=module-null-sink sink_name=bench rate=44100" >"$work/pulseaudio.log" 2>&1 &
pulse_pid=$!
pids+=("$pulse_pid")
wait_until "the sound server's start" pactl info

# A prefix for each DPI, copied from the template, and its wineserver, kept running over all the runs.
declare -A wineserver_pid
for dpi in 96 192; do
  prefix=$work/wine-$dpi
  cp -a "$build/wine-template" "$prefix"
  if [ "$dpi" != 96 ]; then
    # HKCU\Control Panel\Desktop LogPixels, as a HiDPI Windows desktop's display settings set it.
    python3 - "$prefix/user.reg" "$dpi" <<'EOF'
import sys
path, dpi = sys.argv[1], int(sys.argv[2])
lines = open(path, encoding="utf-8").read().split("\n")
at = next(i for i, line in enumerate(lines) if line.startswith("[Control Panel\\\\Desktop]"))
while lines[at + 1].startswith("#"):
    at += 1
lines.insert(at + 1, '"LogPixels"=dword:%08x' % dpi)
open(path, "w", encoding="utf-8").write("\n".join(lines))
EOF
  fi
  WINEPREFIX=$prefix wineserver -f -p >"$work/wineserver-$dpi.log" 2>&1 &
  wineserver_pid[$dpi]=$!
  pids+=("$!")
  # Wine's own processes (services, explorer, ...) started once, before any run: a floor run for 2 s.
  (cd "$work" && WINEPREFIX=$prefix timeout 60 wine "$build/floor_win32.exe" still 2 >/dev/null 2>&1) || true
done

# Run time of every thread of a process so far, in nanoseconds; 0 once it is gone.
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f\n", sum}'
}
# The same summed over Wine's other processes in a prefix: every process with WINEPREFIX=PREFIX in its
# environment but the program's (ARGUMENT 2) and the wineserver.
others_ns() {
  local prefix=$1 skip=$2 total=0 pid
  for pid in $(grep -l -s -z -x "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [ "$pid" = "$skip" ] && continue
    total=$((total + $(cpu_ns "$pid")))
  done
  echo "$total"
}
# Each thread of a process: its id, its run time so far in nanoseconds, its context switches and its name.
threads_of() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)" \
      "$(awk '/ctxt_switches/ {n += $2} END {print n + 0}' "$task/status" 2>/dev/null)" "$(cat "$task/comm" 2>/dev/null)"
  done
}
# The wineserver's, Xvfb's, the sound server's and the others' CPU so far (the program's is read thread by thread,
# threads_of), and the clock. Arguments: the program, its wineserver, its prefix.
sample() {
  echo "$(cpu_ns "$2") $(cpu_ns "$xvfb_pid") $(cpu_ns "$pulse_pid") $(others_ns "$3" "$1") $(date +%s%N)"
}

caption='オルカデム\(開発中\)'  # the game's caption, as a pattern for xdotool
# One run: NAME ROUND DPI WINDOW (scroll or still), then the program and its arguments. The game runs in a copy
# of the assets of its own and is ended after the window; a floor ends by itself. Appends a line to runs.tsv.
run_once() {
  local name=$1 round=$2 dpi=$3 window=$4; shift 4
  if [ -n "${RUNS:-}" ] && [[ " $RUNS " != *" $name "* ]]; then return; fi
  local prefix=$work/wine-$dpi dir=$work/$name-$round title=floor_win32 from to
  if [ "$window" = scroll ]; then from=1.5 to=5.5; else from=10 to=$((seconds - 1)); fi
  mkdir -p "$dir"
  case "$name" in
    game*) cp -r "$root/assets/画像" "$root/assets/音楽" "$dir/"; title=$caption ;;
    floor*) set -- "$@" "$(awk -v t="$to" 'BEGIN {print t + 0.7}')" ;;
  esac
  xdotool mousemove 1900 1060  # the pointer at rest away from every window, as the same in every run
  (cd "$dir" && WINEPREFIX=$prefix exec wine "$@" >"$dir/stdout" 2>"$dir/stderr") &
  local pid=$! id=
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then
    echo "warning: $name (round $round) showed no window" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    return
  fi
  local shown
  shown=$(date +%s%N)
  sleep_until() {
    awk -v t="$1" -v s="$shown" -v n="$(date +%s%N)" \
      'BEGIN {d = t - (n - s) / 1e9; printf "%.3f\n", (d > 0 ? d : 0)}' |
      xargs sleep
  }
  case "$name" in
    *minimised) sleep_until 8; xdotool windowminimize "$id" ;;
    game_over)  # clicked through at 1 s, each press held 0.1 s: the scroll-in cut, the prompt, start; the
                # pointer then back at rest away from the window
      sleep_until 1
      for _ in 1 2 3; do
        xdotool mousemove --window "$id" 100 200 mousedown 1 sleep 0.1 mouseup 1 sleep 0.4
      done
      xdotool mousemove 1900 1060 ;;
  esac
  local a b before after
  sleep_until "$from"; a=$(sample "$pid" "${wineserver_pid[$dpi]}" "$prefix"); before=$(threads_of "$pid")
  sleep_until "$to"; b=$(sample "$pid" "${wineserver_pid[$dpi]}" "$prefix"); after=$(threads_of "$pid")
  # Per thread over the window: % of a core and wake-ups a second.
  mkdir -p "$results/threads"
  awk -v span="$(awk -v a="$from" -v b="$to" 'BEGIN {print b - a}')" 'NR == FNR {t[$1] = $2; c[$1] = $3; next}
    ($1 in t) && $2 > t[$1] {printf "%-16s %6.2f %% %7.0f /s\n", $4, ($2 - t[$1]) / span / 1e7, ($3 - c[$1]) / span}' \
    <(echo "$before") <(echo "$after") | sort -k2 -n -r >"$results/threads/$name-$round.txt"
  case "$name" in game*) kill -TERM "$pid" 2>/dev/null || true ;; esac
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The program thread by thread (a thread that ends within the window would take its run time with it from the
  # process's sum): each thread's run time over the window, from 0 for one started in it; one that ended in it
  # counts nothing (what it ran between the window's start and its end is lost: little, for a thread ending).
  local program
  program=$(awk 'NR == FNR {t[$1] = $2; next} {sum += $2 - t[$1]} END {printf "%.0f\n", sum}' \
    <(echo "$before") <(echo "$after"))
  awk -v n="$name" -v r="$round" -v a="$a" -v b="$b" -v program="$program" 'BEGIN {
    split(a, p, " "); split(b, q, " "); t = (q[5] - p[5]) / 100
    printf "%s\t%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", n, r, program / t, (q[1] - p[1]) / t, (q[2] - p[2]) / t,
      (q[3] - p[3]) / t, (q[4] - p[4]) / t }' | tee -a "$results/runs.tsv"
  grep -h -E 'Frames shown|Window scale|Sound device|No sound|Silent stream|Window at scale' "$dir/stdout" \
    "$dir/Log.txt" 2>/dev/null | tr -d '\r' | sed -E "s/^([0-9]+:)?\t*/    $name: /" >>"$results/notes.txt" || true
  sleep 1
}

game=${GAME:-$build/orukademu.exe} floor=$build/floor_win32.exe
echo "==> Under Wine on Xvfb $DISPLAY: the game beside the Win32 floors, $rounds rounds, $seconds s a still run"
printf 'name\tround\tprogram_%%\twineserver_%%\txvfb_%%\tpulseaudio_%%\twine_others_%%\n' | tee "$results/runs.tsv"
: >"$results/notes.txt"
for round in $(seq "$rounds"); do
  run_once game_prompt "$round" 96 still "$game"
  run_once floor_still "$round" 96 still "$floor" still
  run_once game_over "$round" 96 still "$game"
  run_once game_minimised "$round" 96 still "$game"
  run_once floor_still_minimised "$round" 96 still "$floor" still
  run_once floor_still_sound "$round" 96 still "$floor" still_sound
  run_once game_scroll_96 "$round" 96 scroll "$game"
  run_once floor_every_frame_96 "$round" 96 scroll "$floor" every_frame
  run_once game_scroll_192 "$round" 192 scroll "$game"
  run_once floor_every_frame_192 "$round" 192 scroll "$floor" every_frame
done
sort -u "$results/notes.txt" -o "$results/notes.txt"
echo "==> What each program said (its window's scale, its sound device, its frames), from every round:"
cat "$results/notes.txt"

awk -F'\t' -v rounds="$rounds" '
  function median(list,    n, v, i, j, t) {
    n = split(list, v, " ")
    if (n == 0) return -1
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function goal(name, a, b, limit) {
    if (!(a in W) || !(b in W) || M[b] <= 0) {
      printf "  %s: NO FIGURE (a run gave none)\n", name
      return
    }
    printf "  %s <= %.1f x: %.2f x (%.2f %% of a core beside %.2f %%) -- %s\n", name, limit, M[a] / M[b], M[a], M[b],
      M[a] / M[b] <= limit ? "met" : "MISSED"
  }
  NR > 1 {
    W[$1] = 1
    P[$1] = P[$1] " " $3; S[$1] = S[$1] " " $4; X[$1] = X[$1] " " $5; A[$1] = A[$1] " " $6; O[$1] = O[$1] " " $7
    G[$1] = G[$1] " " ($3 + $4 + $5); T[$1] = T[$1] " " ($3 + $4 + $5 + $6)
  }
  END {
    printf "\nUnder Wine, medians of %d rounds, %% of one core (program + wineserver + Xvfb = the sum; with\n", rounds
    printf "the sound server = the total; the scroll-in from 1.5 s to 5.5 s after the window showed, the rest\n"
    printf "from 10 s on):\n"
    printf "  %-23s %8s %11s %7s %11s %8s %8s %12s\n", "", "program", "wineserver", "Xvfb", "pulseaudio", "sum",
      "total", "wine others"
    n = split("game_prompt game_over floor_still floor_still_sound game_minimised floor_still_minimised game_scroll_96 " \
              "floor_every_frame_96 game_scroll_192 floor_every_frame_192", order, " ")
    for (k = 1; k <= n; ++k) {
      name = order[k]
      if (!(name in W)) { printf "  %-23s no run gave figures\n", name; continue }
      M[name] = median(T[name]); MS[name] = median(G[name])
      printf "  %-23s %8.2f %11.2f %7.2f %11.2f %8.2f %8.2f %12.2f\n", name, median(P[name]), median(S[name]),
        median(X[name]), median(A[name]), MS[name], M[name], median(O[name])
    }
    printf "\nGoals (Windows, under Wine):\n"
    goal("still prompt: game + wineserver + Xvfb + the sound server, beside the floor that draws once and waits " \
         "with no sound stream", "game_prompt", "floor_still", 1.0)
    if ("game_over" in W && "floor_still" in W && M["floor_still"] > 0)
      printf "      (the still game-over screen beside the same floor: %.2f x)\n", M["game_over"] / M["floor_still"]
    goal("minimised: the same, beside the same floor minimised", "game_minimised", "floor_still_minimised", 1.0)
    if ("game_prompt" in W && "floor_still_sound" in W && M["floor_still_sound"] > 0)
      printf "      (the prompt beside the floor with a silent WASAPI stream open: %.2f x)\n",
        M["game_prompt"] / M["floor_still_sound"]
    # The scroll-in: the game plays its music and the floor none, so the sums, the sound server apart.
    for (k = 1; k <= n; ++k) M[order[k]] = MS[order[k]]
    goal("scroll-in at 96 DPI: game + wineserver + Xvfb, beside the floor that shows every frame", "game_scroll_96",
         "floor_every_frame_96", 0.8)
    goal("scroll-in at 192 DPI: the same, the floor at the same scale", "game_scroll_192", "floor_every_frame_192",
         0.8)
  }' "$results/runs.tsv" | tee "$results/summary.txt"
echo "==> The Windows figures are kept under build-windows/bench-results/"
