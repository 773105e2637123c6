#!/usr/bin/env bash
# Measures the game against the floors, the least any program can do for the same screen, side by side in one
# run, and prints the figures docs/performance.md records:
#   1. bench/frame_bench: a frame's work (clear, picture, texts, the whole title frame, the present step's
#      compare and conversion to the window's format) beside a memcpy of the back buffer, with allocations
#      and glyphs rasterised per frame, and how soon a sound played while the sound device idles reaches it;
#   2. bench/load_bench: the picture, music and font loads beside djpeg, mpg123 and the libraries alone;
#   3. whole processes on one Xvfb display: the game on its own path (the window surface under Xvfb), the
#      game clicked through to its still game-over screen, the game with ORUKADEMU_PRESENT=renderer,
#      bench/floor_surface and bench/floor_gl, in turn, each run for SECONDS, ROUNDS times; the median of CPU
#      time and wake-ups a second (during the scroll-in, and later on), peak memory, time from exec to the
#      first frame, and the shared libraries each has mapped; and the X server's CPU over the same windows;
#   4. the X requests each whole process makes a frame, and how many of them are round trips (waiting for the
#      X server's reply), counted by xtrace between it and the X server in runs of their own: the game during
#      the scroll-in, the game on its still game-over screen (its pointer at rest in the window, and outside
#      it) and the surface floor;
#   5. the page (bench/web/web_bench.py), packed by tools/package-web.sh, in headless Chromium on 127.0.0.1:
#      the download's size gzip-compressed, page load -> first frame, and the CPU of the browser's renderer
#      in the scroll-in and on the still game-over screen beside bench/web/floor.html, and of the whole browser;
#   6. the Windows build under Wine beside the Win32 floors (tools/run-windows-benchmarks.sh, 20 s at the still
#      screen, the same ROUNDS): at the prompt, minimised, and in the scroll-in at 96 and 192 DPI.
# With BASELINE_GAME=PATH (an earlier build of the game, such as main's), the game-over runs are made with it
# too, in the same rounds, for a before and after on one loaded machine.
# Installs what is missing, builds into build-bench/, keeps every figure under build-bench/results/.
# Benchmarks are no tests: nothing passes or fails here; the goals are shown as met or missed.
# Usage: [BASELINE_GAME=PATH] tools/run-benchmarks.sh [SECONDS] [ROUNDS]     (8 and 3 by default)
#        tools/run-benchmarks.sh --only windows [SECONDS] [ROUNDS]            (the Windows section alone; 20 and 3)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --only ]; then
  [ "${2:-}" = windows ] || { echo "usage: $0 --only windows [SECONDS] [ROUNDS]" >&2; exit 2; }
  shift 2
  exec tools/run-windows-benchmarks.sh "$@"
fi
root=$PWD
seconds=${1:-8} rounds=${2:-3}
[ "$seconds" -ge 7 ] || { echo "usage: $0 [SECONDS >= 7] [ROUNDS]" >&2; exit 2; }
baseline=${BASELINE_GAME:-}
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "error: BASELINE_GAME=$baseline is no program" >&2; exit 2; }

tools/install-deps.sh build
bench_packages=(libbenchmark-dev libmpg123-dev libpixman-1-dev libjpeg-turbo-progs mpg123 xvfb xdotool time xtrace)
missing=()
for package in "${bench_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "==> Installing with apt-get: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=$root/build-bench
echo "==> Building into build-bench/ (RelWithDebInfo, as ./run builds the game)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target orukademu exec_timer floor_surface floor_gl frame_bench load_bench
results=$build/results
rm -rf "$results"
mkdir -p "$results"

echo "==> A frame's work (bench/frame_bench; medians of 5)"
SDL_AUDIODRIVER=dummy "$build/bench/frame_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --summary_out="$results/frame.txt" | tee "$results/frame_bench.log"
echo "==> The start-up loads (bench/load_bench; medians of 3)"
SDL_AUDIODRIVER=dummy "$build/bench/load_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --summary_out="$results/load.txt" | tee "$results/load_bench.log"

# Whole processes on one virtual display of our own.
work=$(mktemp -d)
xvfb_pid=
trace_lock= trace_display=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # xtrace leaves its socket behind.
  [ -n "$trace_lock" ] && rm -f "$trace_lock" "/tmp/.X11-unix/X${trace_display#:}"
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "error: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=":$(head -n 1 "$work/display")"

# Run time of every thread of a process so far, in nanoseconds (from /proc/PID/task/*/schedstat).
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{sum += $1} END {printf "%.0f\n", sum}'
}

# Wake-ups of every thread of a process so far: each time one was switched out, because it waited (voluntary)
# or was preempted (nonvoluntary), from /proc/PID/task/*/status.
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches:/ {sum += $2} END {printf "%.0f\n", sum}'
}

# A copy of the game's assets in folder $1, without the Log.txt that ./run may have left in assets/: the game
# writes its own there, and the first-frame line is read from it.
copy_assets() {
  mkdir -p "$1"
  cp -r "$root/assets/画像" "$root/assets/音楽" "$1/"
}

# Clicks the game on display $display through to its game-over screen: the scroll-in cut short, the prompt,
# then スタート in the left half of the menu. The window is centred on the 1024 x 768 screen. The button is
# held for a few frames: the game reads it once a frame. The pointer is left at rest in the window, or with
# "outside", moved off it to the screen's corner.
click_to_game_over() {
  local x=$(((1024 - 600) / 2 + 150)) y=$(((768 - 400) / 2 + 200))
  for _ in 1 2 3; do
    DISPLAY="$display" xdotool mousemove "$x" "$y" mousedown 1
    sleep 0.1
    DISPLAY="$display" xdotool mouseup 1
    sleep 0.3
  done
  if [ "${1:-}" = outside ]; then DISPLAY="$display" xdotool mousemove 1000 740; fi
}

# One whole-process run: NAME ROUND, then the program and its arguments, with the variables in run_env added
# to its environment. The game runs in a copy of the assets of its own (its Log.txt is then its own too) and
# is asked to close by SIGTERM after SECONDS; a floor ends by itself after SECONDS. The run named game_over is
# clicked through to the game-over screen 1 s after exec (game_over_baseline too; game_over_outside leaves the
# pointer outside the window). CPU is read over two windows: from 2 s to 6 s after
# exec (the scroll-in, which lasts 6.7 s) and from 3 s to 1 s before the end (the game-over screen in the
# game_over run), the X server's over both. Appends one line to process.tsv and the run's shared libraries to
# NAME.libraries.
run_once() {
  local name=$1 round=$2; shift 2
  local dir=$work/$name-$round
  mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  copy_assets "$dir"
  (cd "$dir" && exec env DISPLAY="$display" XDG_RUNTIME_DIR="$dir/runtime" SDL_AUDIODRIVER=dummy "${run_env[@]}" \
    /usr/bin/time -f '%e %U %S %M' -o "$dir/time" "$build/bench/exec_timer" "$dir/stamp" "$@" \
    >"$dir/stdout" 2>"$dir/stderr") &
  local time_pid=$! pid=
  for _ in $(seq 200); do [ -s "$dir/stamp" ] && break; sleep 0.01; done
  pid=$(awk '{print $2}' "$dir/stamp")
  local started_ns
  started_ns=$(date +%s%N)
  # Sleeps until T seconds after the start.
  sleep_until() { awk -v t="$1" -v s="$started_ns" -v n="$(date +%s%N)" 'BEGIN {d = t - (n - s) / 1e9; if (d > 0) printf "%.3f\n", d; else print 0}' | xargs sleep; }
  case "$name" in
    game_over | game_over_baseline) sleep_until 1; click_to_game_over ;;
    game_over_outside) sleep_until 1; click_to_game_over outside ;;
  esac
  local a0 ax0 aw0 at0 a1 ax1 aw1 at1 b0 bx0 bw0 bt0 b1 bx1 bw1 bt1
  sleep_until 2
  a0=$(cpu_ns "$pid") ax0=$(cpu_ns "$xvfb_pid") aw0=$(wakeups "$pid") at0=$(date +%s%N)
  sleep_until 3
  b0=$(cpu_ns "$pid") bx0=$(cpu_ns "$xvfb_pid") bw0=$(wakeups "$pid") bt0=$(date +%s%N)
  sleep_until 6
  a1=$(cpu_ns "$pid") ax1=$(cpu_ns "$xvfb_pid") aw1=$(wakeups "$pid") at1=$(date +%s%N)
  # The libraries it has mapped by now: its own, and what they loaded as they started.
  grep -o '/[^ ]*\.so[.0-9]*$' /proc/"$pid"/maps 2>/dev/null | xargs -r -n 1 basename | sort -u >"$results/$name.libraries" || true
  sleep_until $((seconds - 1))
  b1=$(cpu_ns "$pid") bx1=$(cpu_ns "$xvfb_pid") bw1=$(wakeups "$pid") bt1=$(date +%s%N)
  sleep 1
  case "$name" in game*) kill -TERM "$pid" 2>/dev/null || true ;; esac
  wait "$time_pid" || echo "warning: $name (round $round) ended with status $?" >&2

  local exec_at first_at frames
  exec_at=$(awk '{print $1}' "$dir/stamp")
  # The game logs the first frame to its Log.txt, a floor to its standard output.
  first_at=$({ cat "$dir/Log.txt" 2>/dev/null || true; cat "$dir/stdout"; } |
    sed -n 's/.*First frame shown (monotonic clock \([0-9.]*\) s).*/\1/p' | head -n 1)
  frames=$(sed -n 's/^Frames shown: \([0-9]*\).*/\1/p' "$dir/stdout")
  [ -n "$first_at" ] || { echo "warning: $name showed no frame; see below" >&2; cat "$dir/stderr" "$dir/Log.txt" >&2 || true; }
  read -r wall user sys maxrss <"$dir/time"
  awk -v n="$name" -v r="$round" -v u="$user" -v s="$sys" -v m="$maxrss" -v e="$exec_at" -v f="${first_at:-0}" \
    -v a0="$a0" -v a1="$a1" -v ax0="$ax0" -v ax1="$ax1" -v at0="$at0" -v at1="$at1" \
    -v b0="$b0" -v b1="$b1" -v bt0="$bt0" -v bt1="$bt1" -v fr="${frames:--}" -v w="$wall" -v bx0="$bx0" -v bx1="$bx1" \
    -v aw0="$aw0" -v aw1="$aw1" -v bw0="$bw0" -v bw1="$bw1" \
    'BEGIN {printf "%s\t%d\t%.3f\t%.3f\t%.2f\t%.2f\t%.2f\t%d\t%.1f\t%s\t%.3f\t%.1f\t%.1f\n", n, r, w, u + s, (a1 - a0) / (at1 - at0) * 100,
            (ax1 - ax0) / (at1 - at0) * 100, (b1 - b0) / (bt1 - bt0) * 100, m, (f > 0 ? (f - e) * 1000 : -1), fr,
            (bx1 - bx0) / (bt1 - bt0) * 100, (aw1 - aw0) / (at1 - at0) * 1e9, (bw1 - bw0) / (bt1 - bt0) * 1e9}' >>"$results/process.tsv"
  tail -n 1 "$results/process.tsv"
  # A start straight after another program's end is slower (the X server is still tidying up after it).
  sleep 1
}

# Start-up alone, many times over: the game and the surface floor in alternating order, each asked to close
# after 1 s, with a pause between. Appends exec -> first frame (ms) to starts.tsv.
start_once() {
  local name=$1 dir=$work/start-$1; shift
  rm -rf "$dir" && mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  copy_assets "$dir"
  (cd "$dir" && exec env DISPLAY="$display" XDG_RUNTIME_DIR="$dir/runtime" SDL_AUDIODRIVER=dummy \
    "$build/bench/exec_timer" "$dir/stamp" "$@" >"$dir/stdout" 2>"$dir/stderr") &
  local pid=$!
  sleep 1
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  local exec_at first_at
  exec_at=$(awk '{print $1}' "$dir/stamp")
  first_at=$({ cat "$dir/Log.txt" 2>/dev/null || true; cat "$dir/stdout"; } |
    sed -n 's/.*First frame shown (monotonic clock \([0-9.]*\) s).*/\1/p' | head -n 1)
  awk -v n="$name" -v e="$exec_at" -v f="${first_at:-0}" \
    'BEGIN {printf "%s\t%.1f\n", n, (f > 0 ? (f - e) * 1000 : -1)}' >>"$results/starts.tsv"
  sleep 0.5
}

echo "==> Whole processes on Xvfb $display, $seconds s each, $rounds rounds"
printf 'name\tround\twall_s\tcpu_s\tscroll_cpu_%%\txvfb_scroll_cpu_%%\tlater_cpu_%%\tmax_rss_kib\texec_to_first_frame_ms\tframes\txvfb_later_cpu_%%\tscroll_wakeups_per_s\tlater_wakeups_per_s\n' |
  tee "$results/process.tsv"
for round in $(seq "$rounds"); do
  run_env=()
  run_once game "$round" "$build/orukademu"
  run_once game_over "$round" "$build/orukademu"
  [ -z "$baseline" ] || run_once game_over_baseline "$round" "$baseline"
  run_once game_over_outside "$round" "$build/orukademu"
  run_env=(ORUKADEMU_PRESENT=renderer)
  run_once game_renderer "$round" "$build/orukademu"
  run_env=()
  run_once floor_surface "$round" "$build/bench/floor_surface" "$seconds"
  run_once floor_gl "$round" "$build/bench/floor_gl" "$seconds"
done
starts=$((rounds * 5))
echo "==> Start-up alone: the game and the surface floor, $starts times each, in alternating order"
: >"$results/starts.tsv"
for start in $(seq "$starts"); do
  if [ $((start % 2)) -eq 0 ]; then
    start_once game "$build/orukademu"; start_once floor_surface "$build/bench/floor_surface" 2
  else
    start_once floor_surface "$build/bench/floor_surface" 2; start_once game "$build/orukademu"
  fi
done

# The X requests of one whole process, counted by xtrace on a display of its own in front of ours: NAME, then
# the program and its arguments. As run_once, and over the same windows (the scroll-in from 2 s to 6 s after
# exec, later from 3 s to 1 s before the end); appends to requests.tsv the requests and the round trips (the
# replies the X server sent: a client waits for each) a frame in each window, at the display's 60 Hz.
trace_once() {
  local name=$1; shift
  local dir=$work/trace-$name
  mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  copy_assets "$dir"
  (cd "$dir" && exec env XDG_RUNTIME_DIR="$dir/runtime" SDL_AUDIODRIVER=dummy \
    xtrace -n -s -d "$display" -D "$trace_display" -o "$dir/trace" -- "$@" >"$dir/stdout" 2>"$dir/stderr") &
  local trace_pid=$! pid= started_ns
  started_ns=$(date +%s%N)
  for _ in $(seq 200); do pid=$(pgrep -P "$trace_pid" | head -n 1 || true); [ -n "$pid" ] && break; sleep 0.01; done
  sleep_until() { awk -v t="$1" -v s="$started_ns" -v n="$(date +%s%N)" 'BEGIN {d = t - (n - s) / 1e9; if (d > 0) printf "%.3f\n", d; else print 0}' | xargs sleep; }
  # Requests sent, and replies received, so far.
  counts() { printf '%s %s %s\n' "$(grep -c -E '^[0-9]+:<:[0-9a-f]+:' "$dir/trace")" "$(grep -c -E '^[0-9]+:>:[0-9a-f]+:[0-9]+: Reply' "$dir/trace")" "$(date +%s%N)"; }
  case "$name" in
    game_over | game_over_baseline) sleep_until 1; click_to_game_over ;;
    game_over_outside) sleep_until 1; click_to_game_over outside ;;
  esac
  local a0 a1 b0 b1
  sleep_until 2; a0=$(counts)
  sleep_until 3; b0=$(counts)
  sleep_until 6; a1=$(counts)
  sleep_until $((seconds - 1)); b1=$(counts)
  sleep 1
  case "$name" in game*) kill -TERM "$pid" 2>/dev/null || true ;; esac
  wait "$trace_pid" || echo "warning: $name under xtrace ended with status $?" >&2
  awk -v n="$name" -v a0="$a0" -v a1="$a1" -v b0="$b0" -v b1="$b1" 'BEGIN {
    split(a0, p, " "); split(a1, q, " "); split(b0, u, " "); split(b1, v, " ")
    fa = (q[3] - p[3]) / 1e9 * 60; fb = (v[3] - u[3]) / 1e9 * 60
    printf "%s\t%.2f\t%.2f\t%.2f\t%.2f\n", n, (q[1] - p[1]) / fa, (q[2] - p[2]) / fa, (v[1] - u[1]) / fb, (v[2] - u[2]) / fb
  }' >>"$results/requests.tsv"
  tail -n 1 "$results/requests.tsv"
  sleep 1
}

# xtrace's display: a number no X server of this machine uses, held by a lock file of ours as an X server
# holds its own, so that none starts on it meanwhile.
for number in $(seq 600 699); do
  if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ] &&
     (set -o noclobber; printf '%10d\n' $$ >"/tmp/.X$number-lock") 2>/dev/null; then
    trace_lock=/tmp/.X$number-lock trace_display=:$number
    break
  fi
done
[ -n "$trace_lock" ] || { echo "error: no free display number for xtrace from :600 to :699" >&2; exit 1; }
echo "==> X requests a frame, counted by xtrace on $trace_display (the game, the game over, the surface floor)"
printf 'name\tscroll_requests_per_frame\tscroll_round_trips_per_frame\tlater_requests_per_frame\tlater_round_trips_per_frame\n' |
  tee "$results/requests.tsv"
trace_once game "$build/orukademu"
trace_once game_over "$build/orukademu"
trace_once game_over_outside "$build/orukademu"
[ -z "$baseline" ] || trace_once game_over_baseline "$baseline"
trace_once floor_surface "$build/bench/floor_surface" "$seconds"

# Which path and renderer each program took, from the last round.
grep -h -E 'Frames shown through|GL renderer|Renderer' "$work"/game-"$rounds"/Log.txt \
  "$work"/game_renderer-"$rounds"/Log.txt "$work"/floor_gl-"$rounds"/stdout | tr -d '\r' >"$results/paths.txt" || true
cat "$results/paths.txt"

# The libraries the game has mapped beyond the surface floor's, from the last round.
comm -13 "$results/floor_surface.libraries" "$results/game.libraries" >"$results/game_beyond_floor.libraries" || true
ldd "$build/orukademu" | awk '{print $1}' | sort -u >"$results/game.ldd"

# The medians, and the goals. A figure that cannot be (missing, zero or negative: a run that showed no frame,
# a log that was not the run's own) is refused: the goal then reads "NO FIGURE", never met or missed.
awk -F'\t' -v frame="$results/frame.txt" -v load="$results/load.txt" -v starts="$results/starts.tsv" \
    -v beyond="$results/game_beyond_floor.libraries" -v lddfile="$results/game.ldd" \
    -v requests="$results/requests.tsv" -v baseline="$baseline" '
  function median(list,    n, values, i, j, t) {
    n = split(list, values, " ")
    for (i = 1; i <= n; ++i) if (values[i] + 0 <= 0) return -1
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (values[j] + 0 < values[i] + 0) {
      t = values[i]; values[i] = values[j]; values[j] = t
    }
    if (n == 0) return -1
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }
  # The same for a figure that may be zero (the X server'"'"'s CPU over a still window): only negative ones are
  # refused.
  function median0(list,    n, values, i, j, t) {
    n = split(list, values, " ")
    for (i = 1; i <= n; ++i) if (values[i] + 0 < 0) return -1
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (values[j] + 0 < values[i] + 0) {
      t = values[i]; values[i] = values[j]; values[j] = t
    }
    if (n == 0) return -1
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }
  function ok(x) { return x != "" && x + 0 > 0 }
  function div0(a, b) { return a != "" && a + 0 >= 0 && ok(b) ? a / b : -1 }
  # "met" or "MISSED" for ratio <= limit, where every figure the ratio is made of is possible.
  function goal(ratio, limit, a, b, c, d) {
    if (!ok(a) || !ok(b) || (c != "" && !ok(c)) || (d != "" && !ok(d))) return "NO FIGURE (a run gave none, or one that cannot be)"
    return ratio <= limit ? "met" : "MISSED"
  }
  function both(r1, r2, limit) { return (r1 <= limit && r2 <= limit) ? "met in both" : (r1 <= limit || r2 <= limit) ? "MISSED in one of the two" : "MISSED" }
  function div(a, b) { return ok(a) && ok(b) ? a / b : -1 }
  BEGIN {
    while ((getline line < starts) > 0) { split(line, kv, "\t"); start[kv[1]] = start[kv[1]] " " kv[2] }
    while ((getline line < frame) > 0) { split(line, kv, " "); F[kv[1]] = kv[2] }
    while ((getline line < load) > 0) { split(line, kv, " "); L[kv[1]] = kv[2] }
    while ((getline line < beyond) > 0) { extra = extra (extra == "" ? "" : " ") line; ++extras }
    while ((getline line < lddfile) > 0) if (line ~ /mixer/) mixer = mixer " " line
    while ((getline line < requests) > 0) {
      split(line, kv, "\t")
      if (kv[1] != "name") { Q[kv[1]] = 1; QS[kv[1]] = kv[2]; QSR[kv[1]] = kv[3]; QL[kv[1]] = kv[4]; QLR[kv[1]] = kv[5] }
    }
  }
  NR > 1 {
    cpu[$1] = cpu[$1] " " $4; scroll[$1] = scroll[$1] " " $5; xvfb[$1] = xvfb[$1] " " $6; later[$1] = later[$1] " " $7
    rss[$1] = rss[$1] " " $8; first[$1] = first[$1] " " $9; frames[$1] = frames[$1] " " $10
    xlater[$1] = xlater[$1] " " $11
    swake[$1] = swake[$1] " " $12; lwake[$1] = lwake[$1] " " $13
  }
  END {
    programs = split("game game_over game_over_outside" (baseline != "" ? " game_over_baseline" : "") " game_renderer floor_surface floor_gl", order, " ")
    printf "\nWhole processes, medians of the rounds (CPU as %% of a core; scroll = 2 to 6 s after exec, later = 3 s to the end):\n"
    printf "  %-19s %8s %9s %9s %9s %12s %10s %10s %8s %9s %9s\n", "", "CPU s", "scroll %", "Xvfb %", "later %", "Xvfb later %", "peak KiB", "1st frame", "frames", "scroll/s", "later/s"
    for (k = 1; k <= programs; ++k) {
      n = order[k]
      C[n] = median(cpu[n]); S[n] = median(scroll[n]); X[n] = median0(xvfb[n]); Lt[n] = median(later[n]); R[n] = median(rss[n]); T[n] = median(first[n])
      XL[n] = median0(xlater[n]); SW[n] = median(swake[n]); LW[n] = median(lwake[n])
      printf "  %-19s %8.3f %9.2f %9.2f %9.2f %12.3f %10d %8.1f ms %8s %9.1f %9.1f\n", n, C[n], S[n], X[n], Lt[n], XL[n], R[n], T[n], frames[n] ~ /[0-9]/ ? median(frames[n]) : "-", SW[n], LW[n]
    }
    if (baseline != "") printf "  (game_over_baseline: %s)\n", baseline
    printf "  (scroll/s, later/s: wake-ups a second over the two windows, every thread of the process: its voluntary and\n"
    printf "  nonvoluntary context switches)\n"
    printf "\nX requests a frame (xtrace, one run each; round trips: requests whose reply the program waited for):\n"
    printf "  %-19s %16s %18s %16s %18s\n", "", "scroll requests", "scroll round trips", "later requests", "later round trips"
    split("game game_over game_over_outside game_over_baseline floor_surface", traced, " ")
    for (k = 1; k <= 5; ++k) if (traced[k] in Q)
      printf "  %-19s %16.2f %18.2f %16.2f %18.2f\n", traced[k], QS[traced[k]], QSR[traced[k]], QL[traced[k]], QLR[traced[k]]
    printf "\nThe game beside the floors:\n"
    printf "  game / floor_surface:           CPU %.2f, scroll-in CPU %.2f, peak memory %.2f, exec to first frame %.2f\n", div(C["game"], C["floor_surface"]), div(S["game"], S["floor_surface"]), div(R["game"], R["floor_surface"]), div(T["game"], T["floor_surface"])
    printf "  game_over / floor_surface:      CPU on the still game-over screen %.2f; the X server'"'"'s CPU over it %.3f\n", div(Lt["game_over"], Lt["floor_surface"]), div0(XL["game_over"], XL["floor_surface"])
    printf "  game_over_outside / floor_surface: the same with the pointer at rest outside the window %.2f; the X server'"'"'s %.3f\n", div(Lt["game_over_outside"], Lt["floor_surface"]), div0(XL["game_over_outside"], XL["floor_surface"])
    if (baseline != "") printf "  game_over_baseline / floor_surface: the baseline'"'"'s still game-over screen %.2f; the X server'"'"'s CPU over it %.3f\n", div(Lt["game_over_baseline"], Lt["floor_surface"]), div0(XL["game_over_baseline"], XL["floor_surface"])
    printf "  game_renderer / floor_gl:       CPU %.2f, scroll-in CPU %.2f, peak memory %.2f, exec to first frame %.2f\n", div(C["game_renderer"], C["floor_gl"]), div(S["game_renderer"], S["floor_gl"]), div(R["game_renderer"], R["floor_gl"]), div(T["game_renderer"], T["floor_gl"])

    printf "\nGoals:\n"
    r = div(Lt["game_over"], Lt["floor_surface"])
    printf "  (a) CPU on a still screen (game over) <= 0.2 x the surface floor: %.2f x (%.2f %% of a core beside %.2f %%) -- %s\n", r, Lt["game_over"], Lt["floor_surface"], goal(r, 0.2, Lt["game_over"], Lt["floor_surface"])
    r = div0(XL["game_over"], XL["floor_surface"])
    printf "      the X server'"'"'s CPU over the still game-over screen <= 0.1 x over the floor'"'"'s: %.3f x (%.3f %% of a core beside %.3f %%) -- %s\n", r, XL["game_over"], XL["floor_surface"], r < 0 ? "NO FIGURE (a run gave none, or one that cannot be)" : r <= 0.1 ? "met" : "MISSED"
    printf "      wake-ups on the still screen <= 70 a second: %.1f (the floor %.1f) -- %s\n", LW["game_over"], LW["floor_surface"], ok(LW["game_over"]) ? (LW["game_over"] <= 70 ? "met" : "MISSED") : "NO FIGURE (a run gave none, or one that cannot be)"
    r = div(S["game"], S["floor_surface"])
    printf "      steady CPU during the scroll-in <= 0.75 x the floor: %.2f x (%.2f %% beside %.2f %%) -- %s\n", r, S["game"], S["floor_surface"], goal(r, 0.75, S["game"], S["floor_surface"])
    printf "      wake-ups during the scroll-in: %.1f a second (the floor %.1f)\n", SW["game"], SW["floor_surface"]
    allocs = F["TitleFrame/scroll_in.allocs"] + F["TitleFrame/click_to_start.allocs"]
    glyphs = F["TitleFrame/scroll_in.glyphs"] + F["TitleFrame/click_to_start.glyphs"]
    printf "      steady-state frames: %g allocations and %g glyphs rasterised per frame -- %s\n", allocs, glyphs, (allocs == 0 && glyphs == 0) ? "met" : "MISSED"
    rb = F["FrameWork.ratio"]
    printf "  (b) a frame (clear, picture, text) <= 3 x memcpy of the buffer: %.2f x (%.1f us beside %.1f us) -- %s\n", rb, F["FrameWork.ns"] / 1000, F["Memcpy.ns"] / 1000, goal(rb, 3, F["FrameWork.ns"], F["Memcpy.ns"])
    rv = F["ConvertToWindow.ratio"]
    printf "      the conversion to the window format <= 3 x memcpy: %.2f x (%.1f us; SDL_BlitSurface %.2f x, pixman %.2f x) -- %s\n", rv, F["ConvertToWindow.ns"] / 1000, F["ConvertToWindow/sdl.ratio"], F["ConvertToWindow/pixman.ratio"], goal(rv, 3, F["ConvertToWindow.ns"], F["Memcpy.ns"])
    printf "      a frame the screen has already: the game-over frame (clear, text, compare) %.1f us, %.2f x memcpy; a full compare %.1f us, %.2f x\n", F["PresentStep/game_over_frame.ns"] / 1000, F["PresentStep/game_over_frame.ratio"], F["PresentStep/same_frame.ns"] / 1000, F["PresentStep/same_frame.ratio"]
    budget = T["floor_surface"] + L["DjpegProcess.ms"] + L["Mpg123Process.ms"]
    rc = div(T["game"], budget)
    printf "  (c) exec to first frame <= 0.9 x (surface floor + djpeg + mpg123):\n"
    printf "      rounds: %.1f ms beside %.1f + %.1f + %.1f = %.1f ms, %.2f of it -- %s\n", T["game"], T["floor_surface"], L["DjpegProcess.ms"], L["Mpg123Process.ms"], budget, rc, goal(rc, 0.9, T["game"], T["floor_surface"], L["DjpegProcess.ms"], L["Mpg123Process.ms"])
    sg = median(start["game"]); sf = median(start["floor_surface"])
    budget2 = sf + L["DjpegProcess.ms"] + L["Mpg123Process.ms"]
    rs = div(sg, budget2)
    printf "      start-up series (medians of %d starts each): %.1f ms beside %.1f + %.1f + %.1f = %.1f ms, %.2f of it -- %s\n", split(start["game"], unused, " "), sg, sf, L["DjpegProcess.ms"], L["Mpg123Process.ms"], budget2, rs, goal(rs, 0.9, sg, sf, L["DjpegProcess.ms"], L["Mpg123Process.ms"])
    if (ok(rc) && ok(rs) && ok(T["floor_surface"]) && ok(sg) && ok(sf)) printf "      the two together: %s\n", both(rc, rs, 0.9)
    limit = R["floor_surface"] + 1270080 / 1024 + 16384
    printf "  (d) peak memory <= surface floor + decoded music (1240 KiB) + 16 MiB = %d KiB: %d KiB, %.2f of it -- %s\n", limit, R["game"], div(R["game"], limit), goal(div(R["game"], limit), 1, R["game"], R["floor_surface"])
    printf "  (e) shared libraries mapped beyond the surface floor'"'"'s (%d): %s\n", extras, extra
    printf "      ldd of the game names SDL_mixer: %s\n", mixer == "" ? "no -- met" : "yes (" mixer " ) -- MISSED"
    sw = F["SoundStartAfterIdle.ns"] / 1e6; sworst = F["SoundStartAfterIdle.worst_ms"]
    printf "  (f) a sound played while the sound device idles: its first sample handed to the device within a frame\n"
    printf "      (17 ms) of PlaySound: %.3f ms on average, %.3f ms at the longest (20 plays, median of 5 runs) -- %s\n", sw, sworst, ok(F["SoundStartAfterIdle.ns"]) ? (sworst <= 17 ? "met" : "MISSED") : "NO FIGURE (a run gave none, or one that cannot be)"
  }' "$results/process.tsv" | tee "$results/summary.txt"

echo "==> The page beside the floor page, in headless Chromium (bench/web/web_bench.py)"
tools/package-web.sh "$build" >"$results/package-web.log" 2>&1 || { cat "$results/package-web.log" >&2; exit 1; }
/usr/bin/python3 bench/web/web_bench.py --package out/orukademu-web.zip --seconds "$seconds" --rounds "$rounds" \
  --out "$results/web.txt"
echo "==> Windows, under Wine, beside the Win32 floors (tools/run-windows-benchmarks.sh)"
tools/run-windows-benchmarks.sh 20 "$rounds"
echo "==> Every figure is kept under build-bench/results/ (Windows: build-windows/bench-results/)"
