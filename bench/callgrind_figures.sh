#!/usr/bin/env bash
# Prints the figures of the game as played, as instructions counted by callgrind (which, unlike
# times, do not depend on the machine's load), from the demo level's benchmark: one frame of the
# whole game screen of demo levels 3 and 1 (the window manager's draw and the present), the game
# control's frame and one world step of demo level 3, one idle pass of the main menu, and the
# start-up to the main menu (everything before the first benchmark runs). Compare them before and
# after a change. Callgrind runs the AVX2 kernels; the whole-screen frames' native times (median
# of several runs, on whatever kernels this machine picks) stand beside them.
#
# Usage: bench/callgrind_figures.sh [build dir]   (default build-bench: a RelWithDebInfo build
# with STELLAGRIM_BENCH=ON and no sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bench="$build/bench/bench_demo_level_bench"
if [ ! -x "$bench" ]; then
    echo "callgrind_figures.sh: no $bench; build the target bench_demo_level_bench first" >&2
    exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Each benchmark's timed loop is a part of its own between two dumps; its instructions over the
# benchmark's fixed iterations (in its name) are the figure.
run() {
    local name=$1 filter=$2
    valgrind --tool=callgrind --callgrind-out-file="$out/$name.out" \
        --dump-before='*StartKeepRunning*' --dump-before='*FinishKeepRunning*' \
        "$bench" --benchmark_filter="$filter" >"$out/$name.log" 2>&1 ||
        { cat "$out/$name.log" >&2; exit 1; }
}

# Instructions of dump part $2 of run $1.
part() {
    awk '/^summary:/ {print $2}' "$out/$1.out.$2"
}

# Instructions per iteration of the timed loop of run $1, in millions.
per_iteration() {
    local iterations
    iterations=$(grep -o 'iterations:[0-9]*' "$out/$1.log" | head -1 | cut -d: -f2)
    awk -v n="$(part "$1" 2)" -v i="$iterations" 'BEGIN {printf "%.3f M", n / i / 1e6}'
}

# Each run starts the game on its own: they go side by side.
run screen3 'BM_GameScreenFrame/3/' &
screen3=$!
run screen1 'BM_GameScreenFrame/1/' &
screen1=$!
run frame BM_DemoLevelFrame &
frame=$!
run step BM_DemoLevelWorldStep &
step=$!
run idle BM_MainMenuIdlePass &
idle=$!
wait $screen3
wait $screen1
wait $frame
wait $step
wait $idle

# Native, after the callgrind runs, so that they do not share the machine with them.
"$bench" --benchmark_filter='BM_GameScreenFrame' --benchmark_repetitions=7 \
    --benchmark_report_aggregates_only=true >"$out/native.log" 2>&1 ||
    { cat "$out/native.log" >&2; exit 1; }
# The native median of the whole-screen frame of level $1.
native() {
    awk -v name="BM_GameScreenFrame/$1/iterations:[0-9]+_median" \
        '$1 ~ "^" name "$" {printf "%s %s", $2, $3}' "$out/native.log"
}

echo "game screen frame of demo level 3:  $(per_iteration screen3)  (native $(native 3))"
echo "game screen frame of demo level 1:  $(per_iteration screen1)  (native $(native 1))"
echo "game frame of demo level 3:  $(per_iteration frame)"
echo "world step of demo level 3:  $(per_iteration step)"
echo "idle pass of the main menu:  $(per_iteration idle)"
# Everything before the idle pass's loop: the game's start-up, the menu, the benchmark's set-up.
echo "start-up to the main menu:   $(awk -v n="$(part idle 1)" 'BEGIN {printf "%.3f G", n / 1e9}')"
