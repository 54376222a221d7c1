#!/bin/bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a given time, starting
# from its seed corpus in tests/fuzz/corpus/<target>/ (new inputs go to build-fuzz/corpus/<target>/,
# findings to build-fuzz/findings/<target>/, each with its report as <file>.txt). Prints one line
# per target: inputs run, inputs a second, coverage and findings; exits non-zero when a target
# found something.
#
#   bash tools/fuzz.sh [-t seconds] [-j parallel] [target ...]
#
# Without targets it runs the game's targets; "all" runs every target. -t is 60 by default, -j 2.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
parallel=2
while getopts "t:j:" option; do
    case $option in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) sed -n 2,9p "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

game_targets=(fuzz_credits_file fuzz_game_screen_styles fuzz_girl_tables fuzz_judging_row
    fuzz_level_end_styles fuzz_object_tables fuzz_progress_load fuzz_scene_definitions
    fuzz_script_calls fuzz_stage_tables fuzz_tutorial_set fuzz_widget_styles)
if [ $# -eq 0 ]; then
    targets=("${game_targets[@]}")
elif [ "$1" = all ]; then
    targets=()
    for source in "$root"/tests/fuzz/*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
else
    targets=("$@")
fi

build=$root/build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSTELLAGRIM_FUZZ=ON -DSTELLAGRIM_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target "${targets[@]}"

# One target: its run's log goes to build-fuzz/logs/<target>.log, its summary line to stdout.
run_one() {
    local target=$1
    local corpus=$build/corpus/$target findings=$build/findings/$target
    local log=$build/logs/$target.log seeds=$root/tests/fuzz/corpus/$target
    mkdir -p "$corpus" "$findings" "$build/logs"
    local dirs=("$corpus")
    [ -d "$seeds" ] && dirs+=("$seeds")
    # Every target's input limit is the default's; a run ends at the time or at its first finding.
    # The entropic schedule counts a feature as rare until it has been hit this many times; at its
    # default (255) a target that runs tens of inputs a second keeps tens of thousands of "rare"
    # features for minutes and searches that list for every feature of every input, which took
    # half to two thirds of the game targets' time.
    # AddressSanitizer records a stack for every allocation, and the game's targets allocate tens
    # of thousands of times an input: four frames instead of thirty save a tenth of their time.
    # Each finding is then run again alone with whole stacks, its report beside it as <file>.txt.
    # Every sanitizer error is a finding: each stops the run so that libFuzzer keeps its input.
    (cd "$build" && ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=4} \
        UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
        "$build/tests/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -entropic_feature_frequency_threshold=8 \
        -artifact_prefix="$findings/" "${dirs[@]}") >"$log" 2>&1 || true
    local finding
    for finding in "$findings"/*; do
        if [ -f "$finding" ] && [[ $finding != *.txt ]] && [ ! -f "$finding.txt" ]; then
            (cd "$build" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
                "$build/tests/$target" "$finding") >"$finding.txt" 2>&1 || true
        fi
    done
    local runs rate cov found
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    # A run that ends on a seed prints no coverage line.
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //' || true)
    found=$(find "$findings" -type f ! -name '*.txt' | wc -l)
    printf '%-26s %10s %8s %7s %9s\n' "$target" "${runs:-?}" "${rate:-?}" \
        "${cov:-?}" "$found"
}

printf '%-26s %10s %8s %7s %9s\n' target runs "runs/s" cov findings
active=0
for target in "${targets[@]}"; do
    run_one "$target" &
    active=$((active + 1))
    if [ "$active" -ge "$parallel" ]; then
        wait -n
        active=$((active - 1))
    fi
done
wait
[ -z "$(find "$build/findings" -type f ! -name '*.txt' 2>/dev/null)" ]
