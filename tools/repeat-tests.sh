#!/usr/bin/env bash
# Runs the whole test suite again and again to catch a test that fails only now and then, and keeps the log
# of every failing run. Builds nothing: run ./test once first, so that build/, build-sanitized/ and
# build-windows/ exist.
# Usage: tools/repeat-tests.sh [--runs N] [--jobs J] [--stress] [--tree DIR]... [-- CTEST_ARGUMENTS...]
#   --runs N    runs per tree (default 30)
#   --jobs J    tests side by side (default: the number of cores)
#   --stress    keeps every core busy with stress-ng meanwhile (installed with apt-get where missing)
#   --tree DIR  a build tree to run (default: build, build-sanitized and build-windows, as ./test runs them);
#               a Windows tree (one with a wine-template/) gets its unit tests' prefix afresh and a wineserver
#               of its own for each run, as tools/test-windows.sh gives them (tools/wine-units.sh)
# Prints one line per run and a summary; exits 1 if any run failed. A failing run's ctest log goes to TREE/failed/,
# beside the folder each failed end-to-end case keeps there of what it saw (tests/end_to_end/evidence.py), which
# the line names.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=30 jobs=$(nproc) stress= trees=() ctest_arguments=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --stress) stress=yes; shift ;;
    --tree) trees+=("$2"); shift 2 ;;
    --) shift; ctest_arguments=("$@"); break ;;
    *) echo "usage: $0 [--runs N] [--jobs J] [--stress] [--tree DIR]... [-- CTEST_ARGUMENTS...]" >&2; exit 2 ;;
  esac
done
[ ${#trees[@]} -gt 0 ] || trees=(build build-sanitized build-windows)
for tree in "${trees[@]}"; do
  [ -f "$tree/CTestTestfile.cmake" ] || { echo "error: $tree is not a build tree; run ./test first" >&2; exit 2; }
done

stress_pid=
wine_tree=
end_helpers() {
  [ -z "$stress_pid" ] || kill "$stress_pid" 2>/dev/null || true
  [ -z "$wine_tree" ] || tools/wine-units.sh end "$wine_tree" || true
}
trap end_helpers EXIT
if [ -n "$stress" ]; then
  command -v stress-ng >/dev/null || {
    echo "==> Installing stress-ng"
    ${SUDO:-$( [ "$(id -u)" -eq 0 ] || echo sudo)} apt-get install -y -qq --no-install-recommends stress-ng >/dev/null
  }
  # One CPU hog per core, for as long as the runs take.
  stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
  stress_pid=$!
  echo "==> stress-ng keeps $(nproc) cores busy (pid $stress_pid)"
fi

# The sanitized tree runs as ./test runs it.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed_runs=0 total_runs=0
for tree in "${trees[@]}"; do
  for run in $(seq "$runs"); do
    total_runs=$((total_runs + 1))
    started=$SECONDS
    if [ -d "$tree/wine-template" ]; then
      wine_tree=$tree
      tools/wine-units.sh start "$tree"
    fi
    kept_before=$(ls "$tree/failed" 2>/dev/null || true)
    if output=$(cd "$tree" && ctest --output-on-failure -j"$jobs" "${ctest_arguments[@]}" 2>&1); then
      echo "$tree run $run: passed ($((SECONDS - started)) s)"
    else
      failed_runs=$((failed_runs + 1))
      mkdir -p "$tree/failed"
      log="$tree/failed/repeat-run$run-$(date +%Y%m%d-%H%M%S)-$$.log"
      printf '%s\n' "$output" >"$log"
      kept=$(comm -13 <(sort <<<"$kept_before") <(ls "$tree/failed" | sort) | grep -vxF "$(basename "$log")" | xargs)
      echo "$tree run $run: FAILED ($((SECONDS - started)) s): $(grep -E '^\s+[0-9]+ - ' <<<"$output" | xargs)" \
        "(log: $log; what the failed cases saw: ${kept:-nothing kept} in $tree/failed/)"
    fi
    if [ -n "$wine_tree" ]; then
      tools/wine-units.sh end "$wine_tree"
      wine_tree=
    fi
  done
done
echo "==> $failed_runs of $total_runs runs failed (-j$jobs${stress:+, with every core busy})"
[ "$failed_runs" -eq 0 ]
