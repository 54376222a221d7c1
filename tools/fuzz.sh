#!/bin/bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a given time, starting
# from its seed corpus in tests/fuzz/corpus/<target>/ (new inputs go to build-fuzz/corpus/<target>/,
# findings to build-fuzz/findings/<target>/, each with its report as <file>.txt). Prints one line
# per target: inputs run, inputs a second, coverage and what this run found; then this run's
# findings, and apart from them the earlier ones still kept. A target that could not run (its set-up
# failed, a library is missing, the sanitizer could not start) is listed as "failed" with the reason
# its log gives. Exits non-zero when this run found something or a target failed.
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
    *) sed -n 2,11p "$0" >&2; exit 2 ;;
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

# Each input's time limit in seconds: an input that runs longer is a hang and ends the run, one
# that runs more than half of it is a slow input; both are findings. A limit is ten or more times
# the slowest input seen of the target (its seeds and a short run, on a loaded machine); a target
# not listed gets the default. The image targets may load an 8192 x 8192 texture ("slow"), which
# took them 15 to 60 seconds with the sanitizers: theirs is three times that.
default_limit=5
declare -A input_limits=(
    [fuzz_credits_file]=15 [fuzz_game_screen_styles]=15 [fuzz_girl_tables]=15
    [fuzz_judging_row]=15 [fuzz_script_calls]=15 [fuzz_tutorial_set]=15 [fuzz_widget_styles]=15
    [fuzz_level_end_styles]=10 [fuzz_object_tables]=10 [fuzz_particle_script]=10
    [fuzz_printf]=10 [fuzz_stage_tables]=10 [fuzz_visual_xml]=10
    [fuzz_jpeg_load]=180 [fuzz_png_load]=180
)
# The memory a run may use (libFuzzer's default): an input that takes more is an out-of-memory
# finding.
rss_limit_mb=2048
# The largest single allocation, in MB, that an honest file lets an asset reader make; an input that
# asks for more (a reader sizing its buffer by a count or a dimension the file claims) is a
# finding. The image targets may make an 8192 x 8192 texture ("slow") of 4 bytes a pixel; a sound
# decoded at load is far smaller than 32 MB for any input the fuzzer makes. A target not listed may
# allocate up to the memory limit.
declare -A malloc_limits=(
    [fuzz_jpeg_load]=288 [fuzz_png_load]=288 [fuzz_sound]=32
    [fuzz_anim_mesh]=64 [fuzz_minivecfont]=64 [fuzz_pack]=64 [fuzz_text_strings]=64
    [fuzz_visual_xml]=64 [fuzz_xml]=64
)

build=$root/build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSTELLAGRIM_FUZZ=ON -DSTELLAGRIM_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$parallel" --target "${targets[@]}"

# What this run alone writes (its findings before they join the kept ones, and the lists of new and
# earlier findings), in a folder of its own: another run beside it keeps its own count.
mkdir -p "$build/findings"
run=$(mktemp -d "$build/findings/.run.XXXXXX")
trap 'rm -rf "$run"' EXIT

# One target: its run's log goes to build-fuzz/logs/<target>.log, its summary line to stdout, and
# the names of its new and earlier findings to <target>.new and .old in the run's folder.
run_one() {
    local target=$1
    local limit=${input_limits[$target]:-$default_limit}
    local malloc_limit=${malloc_limits[$target]:-$rss_limit_mb}
    local corpus=$build/corpus/$target findings=$build/findings/$target
    local log=$build/logs/$target.log seeds=$root/tests/fuzz/corpus/$target
    # This run's findings are written apart first, so that they are told from the earlier ones.
    local fresh=$run/$target
    mkdir -p "$corpus" "$findings" "$fresh" "$build/logs"
    : >"$run/$target.new"
    : >"$run/$target.old"
    : >"$run/$target.failed"
    local dirs=("$corpus")
    [ -d "$seeds" ] && dirs+=("$seeds")
    # A run ends at the time or at its first finding (a slow input does not end it).
    # The entropic schedule counts a feature as rare until it has been hit this many times; at its
    # default (255) a target that runs tens of inputs a second keeps tens of thousands of "rare"
    # features for minutes and searches that list for every feature of every input, which took
    # half to two thirds of the game targets' time.
    # AddressSanitizer records a stack for every allocation, and the game's targets allocate tens
    # of thousands of times an input: four frames instead of thirty save a tenth of their time.
    # Each finding is then run again alone with whole stacks, its report beside it as <file>.txt.
    # Every sanitizer error is a finding: each stops the run so that libFuzzer keeps its input.
    # libFuzzer checks for leaks after an input only while inputs free what they allocate; it
    # says so in the log when it stops, and the line below says it too.
    # The outer time limit only guards against a hang libFuzzer's own limit does not catch (one
    # with its alarm signal blocked); the seeds are run before the time starts, so it is generous.
    # It aborts the run, so that libFuzzer keeps the input it was working on as a crash.
    local status=0
    (cd "$build" && ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=4} \
        UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
        timeout -s ABRT -k 10 $((2 * seconds + 1800)) \
        "$build/tests/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout="$limit" -report_slow_units=$(((limit + 1) / 2)) -rss_limit_mb="$rss_limit_mb" \
        -malloc_limit_mb="$malloc_limit" \
        -entropic_feature_frequency_threshold=8 \
        -artifact_prefix="$fresh/" "${dirs[@]}") >"$log" 2>&1 || status=$?
    local found=0 finding name
    for finding in "$fresh"/*; do
        [ -f "$finding" ] || continue
        name=$(basename "$finding")
        mv -f "$finding" "$findings/$name"
        # Run again with the same limit, so that a hang ends here too.
        (cd "$build" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            timeout -s ABRT -k 10 $((2 * limit + 120)) "$build/tests/$target" -timeout="$limit" \
            -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb="$malloc_limit" "$findings/$name") \
            >"$findings/$name.txt" 2>&1 || true
        echo "$findings/$name" >>"$run/$target.new"
        found=$((found + 1))
    done
    rmdir "$fresh" 2>/dev/null || true
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        # Counted here only when libFuzzer could not keep the input; the log shows the rest.
        echo "$log (the run did not end and was stopped)" >>"$run/$target.new"
        [ "$found" -eq 0 ] && found=1
    fi
    for finding in "$findings"/*; do
        if [ -f "$finding" ] && [[ $finding != *.txt ]] &&
            ! grep -qxF "$finding" "$run/$target.new"; then
            echo "$finding" >>"$run/$target.old"
        fi
    done
    local runs rate cov leaks=""
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    # A run that ended in error without keeping an input failed; so did one that never said it ran
    # one, or said it ran none. None is clean: the target's inputs were not tried.
    local began=yes when="after it had begun, keeping no input"
    if ! grep -q -E 'INITED|^stat::number_of_executed_units:' "$log"; then
        began=""
        when="before its first input"
    elif ! [[ ${runs:-} =~ ^[0-9]+$ ]] || [ "$runs" -eq 0 ]; then
        # Started and said so, but its inputs were never tried: no clean run either.
        began=""
        when="after it had begun, running no input"
    fi
    if [ "$found" -eq 0 ] && { [ "$status" -ne 0 ] || [ -z "$began" ]; }; then
        local reason
        reason=$(grep -m 1 -E 'ERROR|error|Error|FATAL|[Aa]bort' "$log" | sed 's/^==[0-9]*== *//' |
            cut -c 1-160 || true)
        if [ -z "$reason" ] && [ "$status" -gt 128 ]; then
            reason="killed by SIG$(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
        fi
        printf '%s\n%s\n%s\n' "$status" "$when" "$reason" >"$run/$target.failed"
        printf '%-26s %10s %8s %7s %9s\n' "$target" - - - failed
        return
    fi
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    # A run that ends on a seed prints no coverage line.
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //' || true)
    if grep -q 'libFuzzer disabled leak detection' "$log"; then
        leaks="  (libFuzzer stopped checking for leaks after each input)"
    fi
    printf '%-26s %10s %8s %7s %9s%s\n' "$target" "${runs:-?}" "${rate:-?}" \
        "${cov:-?}" "$found" "$leaks"
}

# The first line of a finding's report that says what it is.
describe() {
    local report=$1.txt
    [ -f "$report" ] || return 0
    grep -m 1 -E '^==[0-9]+==.*(ERROR|WARNING)|runtime error|^Executed .* ms$' \
        "$report" | sed 's/^==[0-9]*== *//' || true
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

new=0
for target in "${targets[@]}"; do
    while read -r finding; do
        [ "$new" -eq 0 ] && printf '\nFound in this run:\n'
        new=$((new + 1))
        printf '  %s\n' "${finding#"$root"/}"
        line=$(describe "$finding")
        [ -n "$line" ] && printf '      %s\n' "$line"
    done <"$run/$target.new"
done
failed=0
for target in "${targets[@]}"; do
    [ -s "$run/$target.failed" ] || continue
    [ "$failed" -eq 0 ] && printf '\nFailed to run:\n'
    failed=$((failed + 1))
    { read -r status && read -r when && read -r reason; } <"$run/$target.failed" || true
    printf '  %s: ended with status %s %s; see %s\n' "$target" "$status" "$when" \
        "build-fuzz/logs/$target.log"
    [ -n "$reason" ] && printf '      %s\n' "$reason"
done
earlier=0
for target in "${targets[@]}"; do
    count=$(wc -l <"$run/$target.old")
    if [ "$count" -gt 0 ]; then
        [ "$earlier" -eq 0 ] && printf '\nEarlier findings, kept and not counted above:\n'
        earlier=$((earlier + count))
        printf '  %-26s %3d in %s\n' "$target" "$count" "build-fuzz/findings/$target/"
    fi
done
[ "$new" -eq 0 ] && [ "$failed" -eq 0 ]
