#!/bin/bash
# tools/fuzz.sh on stand-in targets: a target that ends before its first input (with an error or
# killed) is listed as failed and fails the run, as does one that exits without running any or
# starts and then runs none; a clean one passes; the build step takes the -j given. The stand-ins
# are small scripts in a copy of the tool's folder layout, with a cmake that only notes its
# arguments, so neither the fuzz build nor clang is needed.
set -euo pipefail

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/build-fuzz/tests" "$tree/bin"
cp "$(dirname "$0")/../../tools/fuzz.sh" "$tree/tools/"
: >"$tree/build-fuzz/CMakeCache.txt"

stand_in() {
    printf '#!/bin/bash\n%s\n' "$2" >"$1"
    chmod +x "$1"
}
stand_in "$tree/bin/cmake" 'echo "$*" >>"$(dirname "$0")/cmake.args"'
stand_in "$tree/build-fuzz/tests/fuzz_clean" 'printf "%s\n" "#2 INITED cov: 7 ft: 7" \
    "Done 10 runs in 1 second(s)" "stat::number_of_executed_units: 10" \
    "stat::average_exec_per_sec:     10"'
stand_in "$tree/build-fuzz/tests/fuzz_broken" \
    'echo "==1==ERROR: AddressSanitizer failed to allocate 0x10000 bytes" >&2; exit 1'
stand_in "$tree/build-fuzz/tests/fuzz_silent" 'exit 0'
stand_in "$tree/build-fuzz/tests/fuzz_aborted" 'kill -ABRT $$'
stand_in "$tree/build-fuzz/tests/fuzz_idle" 'printf "%s\n" "#0 INITED cov: 7 ft: 7" \
    "Done 0 runs in 1 second(s)" "stat::number_of_executed_units: 0" \
    "stat::average_exec_per_sec:     0"'

failures=0
check() {
    local what=$1 expected=$2
    shift 2
    local status=0 output
    output=$(PATH="$tree/bin:$PATH" bash "$tree/tools/fuzz.sh" -t 1 -j 3 "$@" 2>&1) || status=$?
    local ok=yes
    if [ "$expected" = pass ] && [ "$status" -ne 0 ]; then ok=""; fi
    if [ "$expected" = fail ] && [ "$status" -eq 0 ]; then ok=""; fi
    for pattern in "${patterns[@]}"; do
        grep -qE -- "$pattern" <<<"$output" || ok=""
    done
    if [ -z "$ok" ]; then
        echo "FAILED: $what (status $status, expected to $expected; looked for: ${patterns[*]})"
        echo "$output"
        failures=$((failures + 1))
    fi
}

patterns=('^fuzz_clean +10 +10 +7 +0$')
check "a clean target passes" pass fuzz_clean
if ! grep -q -- '-j 3 --target fuzz_clean' "$tree/bin/cmake.args"; then
    echo "FAILED: the build step did not take -j 3: $(cat "$tree/bin/cmake.args")"
    failures=$((failures + 1))
fi

patterns=('^fuzz_broken +- +- +- +failed$' 'Failed to run:'
    'fuzz_broken: ended with status 1 before its first input'
    'ERROR: AddressSanitizer failed to allocate')
check "a target that cannot start fails the run" fail fuzz_broken
patterns=('^fuzz_clean +10' '^fuzz_broken .*failed$')
check "beside a clean one, too" fail fuzz_clean fuzz_broken
patterns=('^fuzz_silent .*failed$' 'fuzz_silent: ended with status 0 before its first input')
check "a target that runs no input fails the run" fail fuzz_silent
patterns=('^fuzz_idle .*failed$' 'fuzz_idle: ended with status 0 after it had begun, running no input')
check "a target that starts and then runs no input fails the run" fail fuzz_idle
patterns=('^fuzz_aborted .*failed$' 'fuzz_aborted: ended with status 134 before'
    'killed by SIGABRT')
check "a target killed in its set-up, with nothing in its log" fail fuzz_aborted

[ "$failures" -eq 0 ]
