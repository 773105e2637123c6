#!/usr/bin/env bash
# Measures the game against the floors, the least any program can do for the same screen, side by side in one
# run, and prints the figures docs/performance.md records:
#   1. bench/frame_bench: a frame's work (clear, picture, texts, the whole title frame, the conversion to the
#      window's format) beside a memcpy of the back buffer, with allocations and glyphs rasterised per frame;
#   2. bench/load_bench: the picture, music and font loads beside djpeg, mpg123 and the libraries alone;
#   3. whole processes on one Xvfb display: the game on its own path (the window surface under Xvfb), the
#      game with ORUKADEMU_PRESENT=renderer, bench/floor_surface and bench/floor_gl, in turn, each run for
#      SECONDS, ROUNDS times; the median of CPU time, peak memory and time from exec to the first frame.
# Installs what is missing, builds into build-bench/, keeps every figure under build-bench/results/.
# Benchmarks are no tests: nothing passes or fails here; the goals are shown as met or missed.
# Usage: tools/run-benchmarks.sh [SECONDS] [ROUNDS]     (8 and 3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-8} rounds=${2:-3}
[ "$seconds" -ge 4 ] || { echo "usage: $0 [SECONDS >= 4] [ROUNDS]" >&2; exit 2; }

tools/install-deps.sh build
bench_packages=(libbenchmark-dev libmpg123-dev libjpeg-turbo-progs mpg123 xvfb time)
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
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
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

# One whole-process run: NAME ROUND, then the program and its arguments, with the variables in run_env added
# to its environment. The game runs in a copy of assets/
# of its own (its Log.txt is then its own too) and is asked to close by SIGTERM after SECONDS; a floor ends
# by itself after SECONDS. Appends one line to process.tsv.
run_once() {
  local name=$1 round=$2; shift 2
  local dir=$work/$name-$round
  mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  cp -r "$root/assets/." "$dir/"
  rm -f "$dir/Log.txt"
  (cd "$dir" && exec env DISPLAY="$display" XDG_RUNTIME_DIR="$dir/runtime" SDL_AUDIODRIVER=dummy "${run_env[@]}" \
    /usr/bin/time -f '%e %U %S %M' -o "$dir/time" "$build/bench/exec_timer" "$dir/stamp" "$@" \
    >"$dir/stdout" 2>"$dir/stderr") &
  local time_pid=$! pid=
  for _ in $(seq 200); do [ -s "$dir/stamp" ] && break; sleep 0.01; done
  pid=$(awk '{print $2}' "$dir/stamp")
  # CPU while showing the title: from 2 s after exec to 1 s before the end, of the program and of Xvfb.
  sleep 2
  local from_cpu from_x from_t
  from_cpu=$(cpu_ns "$pid") from_x=$(cpu_ns "$xvfb_pid") from_t=$(date +%s%N)
  sleep $((seconds - 3))
  local to_cpu to_x to_t
  to_cpu=$(cpu_ns "$pid") to_x=$(cpu_ns "$xvfb_pid") to_t=$(date +%s%N)
  sleep 1
  if [ "$name" = game ] || [ "$name" = game_renderer ]; then kill -TERM "$pid" 2>/dev/null || true; fi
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
    -v c0="$from_cpu" -v c1="$to_cpu" -v x0="$from_x" -v x1="$to_x" -v t0="$from_t" -v t1="$to_t" \
    -v fr="${frames:--}" -v w="$wall" \
    'BEGIN {printf "%s\t%d\t%.3f\t%.3f\t%.2f\t%.2f\t%d\t%.1f\t%s\n", n, r, w, u + s, (c1 - c0) / (t1 - t0) * 100,
            (x1 - x0) / (t1 - t0) * 100, m, (f > 0 ? (f - e) * 1000 : -1), fr}' >>"$results/process.tsv"
  tail -n 1 "$results/process.tsv"
  # A start straight after another program's end is slower (the X server is still tidying up after it).
  sleep 1
}

# Start-up alone, many times over: the game and the surface floor in alternating order, each asked to close
# after 1 s, with a pause between. Appends exec -> first frame (ms) to starts.tsv.
start_once() {
  local name=$1 dir=$work/start-$1; shift
  rm -rf "$dir" && mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  cp -r "$root/assets/." "$dir/"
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
printf 'name\tround\twall_s\tcpu_s\tsteady_cpu_%%\txvfb_steady_cpu_%%\tmax_rss_kib\texec_to_first_frame_ms\tframes\n' |
  tee "$results/process.tsv"
for round in $(seq "$rounds"); do
  run_env=()
  run_once game "$round" "$build/orukademu"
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

# Which path and renderer each program took, from the last round.
grep -h -E 'Frames shown through|GL renderer|Renderer' "$work"/game-"$rounds"/Log.txt \
  "$work"/game_renderer-"$rounds"/Log.txt "$work"/floor_gl-"$rounds"/stdout | tr -d '\r' >"$results/paths.txt" || true
cat "$results/paths.txt"

# The medians, and the goals.
awk -F'\t' -v frame="$results/frame.txt" -v load="$results/load.txt" -v starts="$results/starts.tsv" '
  function median(list,    n, values, i, j, t) {
    n = split(list, values, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (values[j] + 0 < values[i] + 0) {
      t = values[i]; values[i] = values[j]; values[j] = t
    }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }
  function verdict(ok) { return ok ? "met" : "MISSED" }
  BEGIN {
    while ((getline line < starts) > 0) { split(line, kv, "\t"); start[kv[1]] = start[kv[1]] " " kv[2] }
    while ((getline line < frame) > 0) { split(line, kv, " "); F[kv[1]] = kv[2] }
    while ((getline line < load) > 0) { split(line, kv, " "); L[kv[1]] = kv[2] }
  }
  NR > 1 {
    names[$1] = 1
    cpu[$1] = cpu[$1] " " $4; steady[$1] = steady[$1] " " $5; xvfb[$1] = xvfb[$1] " " $6
    rss[$1] = rss[$1] " " $7; first[$1] = first[$1] " " $8; frames[$1] = frames[$1] " " $9
  }
  END {
    split("game game_renderer floor_surface floor_gl", order, " ")
    printf "\nWhole processes, medians of the rounds:\n"
    printf "  %-14s %8s %9s %9s %10s %10s %8s\n", "", "CPU s", "steady %", "Xvfb %", "peak KiB", "1st frame", "frames"
    for (k = 1; k <= 4; ++k) {
      n = order[k]
      C[n] = median(cpu[n]); S[n] = median(steady[n]); X[n] = median(xvfb[n]); R[n] = median(rss[n]); T[n] = median(first[n])
      printf "  %-14s %8.3f %9.2f %9.2f %10d %8.1f ms %8s\n", n, C[n], S[n], X[n], R[n], T[n], frames[n] ~ /[0-9]/ ? median(frames[n]) : "-"
    }
    printf "\nThe game beside the floors:\n"
    printf "  game / floor_surface:           CPU %.2f, steady CPU %.2f, peak memory %.2f, exec to first frame %.2f\n", C["game"] / C["floor_surface"], S["game"] / S["floor_surface"], R["game"] / R["floor_surface"], T["game"] / T["floor_surface"]
    printf "  game_renderer / floor_gl:       CPU %.2f, steady CPU %.2f, peak memory %.2f, exec to first frame %.2f\n", C["game_renderer"] / C["floor_gl"], S["game_renderer"] / S["floor_gl"], R["game_renderer"] / R["floor_gl"], T["game_renderer"] / T["floor_gl"]

    printf "\nGoals:\n"
    ra = S["game"] / S["floor_surface"]
    allocs = F["TitleFrame/scroll_in.allocs"] + F["TitleFrame/click_to_start.allocs"]
    glyphs = F["TitleFrame/scroll_in.glyphs"] + F["TitleFrame/click_to_start.glyphs"]
    printf "  (a) CPU showing the title <= 1.2 x the surface floor: %.2f x (%.2f %% of a core beside %.2f %%; whole runs %.2f x) -- %s\n", ra, S["game"], S["floor_surface"], C["game"] / C["floor_surface"], verdict(ra <= 1.2)
    printf "      steady-state frames: %g allocations and %g glyphs rasterised per frame -- %s\n", allocs, glyphs, verdict(allocs == 0 && glyphs == 0)
    rb = F["FrameWork.ratio"]
    printf "  (b) a frame (clear, picture, text) <= 3 x memcpy of the buffer: %.2f x (%.1f us beside %.1f us) -- %s\n", rb, F["FrameWork.ns"] / 1000, F["Memcpy.ns"] / 1000, verdict(rb <= 3)
    budget = (T["floor_surface"] + L["DjpegProcess.ms"] + L["Mpg123Process.ms"]) * 1.1
    printf "  (c) exec to first frame <= 1.1 x (surface floor + djpeg + mpg123) = 1.1 x (%.1f + %.1f + %.1f) = %.1f ms: %.1f ms, %.2f of it -- %s\n", T["floor_surface"], L["DjpegProcess.ms"], L["Mpg123Process.ms"], budget, T["game"], T["game"] / budget, verdict(T["game"] <= budget)
    sg = median(start["game"]); sf = median(start["floor_surface"])
    budget2 = (sf + L["DjpegProcess.ms"] + L["Mpg123Process.ms"]) * 1.1
    printf "      the same from the start-up series (medians of %d starts each): 1.1 x (%.1f + %.1f + %.1f) = %.1f ms: %.1f ms, %.2f of it -- %s\n", split(start["game"], unused, " "), sf, L["DjpegProcess.ms"], L["Mpg123Process.ms"], budget2, sg, sg / budget2, verdict(sg <= budget2)
    limit = R["floor_surface"] + 1270080 / 1024 + 16384
    printf "  (d) peak memory <= surface floor + decoded music (1240 KiB) + 16 MiB = %d KiB: %d KiB, %.2f of it -- %s\n", limit, R["game"], R["game"] / limit, verdict(R["game"] <= limit)
  }' "$results/process.tsv" | tee "$results/summary.txt"
echo "==> Every figure is kept under build-bench/results/"
