#!/usr/bin/env bash
# Wall time of the start-up: program start to the first frame shown and to the main menu's first
# frame, over several runs of the play build on an X display, each with a new player's home.
# Prints each run and the medians. The machine's load is printed too: compare runs made at the
# same load, or alternate two builds (several build folders run in turn).
#
# Usage: DISPLAY=:N bench/startup_time.sh [runs] [build dir ...]   (default 10 runs, build-play)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
shift || true
builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then
    builds=(build-play)
fi
for build in "${builds[@]}"; do
    if [ ! -x "$build/marivell" ]; then
        echo "startup_time.sh: no $build/marivell; build the play build first (tools/play.sh)" >&2
        exit 1
    fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
c++ -std=c++20 -O2 -shared -fPIC -o "$out/probe.so" bench/startup_probe.cpp -ldl

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 0; i < runs; ++i)); do
    for b in "${!builds[@]}"; do
        home=$(mktemp -d)
        HOME=$home STARTUP_PROBE_OUT="$out/times.$b" STARTUP_PROBE_T0=$(date +%s%N) \
            LD_PRELOAD="$out/probe.so" timeout 30 "${builds[$b]}/marivell" "-wd=$PWD" \
            >/dev/null 2>&1 || true
        rm -rf "$home"
    done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
median() {
    sort -n | awk '{v[NR] = $1} END {if (NR == 0) print "-"; else print v[int((NR + 1) / 2)]}'
}
for b in "${!builds[@]}"; do
    file="$out/times.$b"
    touch "$file"
    echo "${builds[$b]}: $(wc -l <"$file") runs; first frame shown, median $(cut -d' ' -f1 "$file" | median) s;" \
        "main menu shown, median $(cut -d' ' -f2 "$file" | median) s"
    echo "  main menu, each run: $(cut -d' ' -f2 "$file" | sort -n | tr '\n' ' ')"
done
