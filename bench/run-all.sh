#!/usr/bin/env bash
# Runs every benchmark against a build made with -DVELORA_BENCH=ON and prints the figures:
# each program's own lines as it goes, then the machine and the table of results.
#   bench/run-all.sh BUILD_DIR
# BENCH_QUICK=1 makes every figure from fewer and shorter runs (for trying the benchmarks
# out; the figures in bench/README.md come from a full run).
set -uo pipefail

build=${1:?usage: bench/run-all.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
examples=$(dirname "$here")/examples
bin=$build/bench
velora=$build/velora

if [[ ! -x $velora || ! -x $bin/velora_bench_micro ]]; then
    echo "run-all: $build holds no benchmark build (configure it with -DVELORA_BENCH=ON)" >&2
    exit 1
fi

if [[ ${BENCH_QUICK:-0} == 1 ]]; then
    runs=2 keys=50 seconds=3 doors=100 many_runs=1 slow_runs=1 reps=2 min_time=0.1 hangups=10 state_runs=3
    wake_seconds=5
else
    runs=5 keys=200 seconds=10 doors=500 many_runs=3 slow_runs=3 reps=5 min_time=0.5 hangups=100 state_runs=20
    wake_seconds=60
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
process_args=(--velora "$velora" --examples "$examples")

run() {
    local name=$1
    shift
    echo
    echo "== $name"
    "$@" 2>&1 | tee -a "$log"
    local status=${PIPESTATUS[0]}
    if [[ $status != 0 ]]; then
        echo "ROW|$name|-|the benchmark failed (exit $status)|FAILED" | tee -a "$log"
    fi
}

run "micro-benchmarks" "$bin/velora_bench_micro" --benchmark_color=false \
    --benchmark_repetitions="$reps" --benchmark_min_time="$min_time"
run "typing pace" "$bin/velora_bench_typing" --runs "$runs" --slow-runs "$slow_runs"
run "screen bytes per typed character" "$bin/velora_bench_screen_bytes"
run "start-up and memory" "$bin/velora_bench_startup" "${process_args[@]}" --runs "$runs"
run "idle door" "$bin/velora_bench_idle_cpu" "${process_args[@]}" --runs "$runs" --seconds "$seconds"
run "key to echo" "$bin/velora_bench_echo_latency" "${process_args[@]}" --runs "$runs" --keys "$keys"
run "key to echo, every core busy" "$bin/velora_bench_echo_latency" "${process_args[@]}" --runs "$runs" \
    --keys "$keys" --busy "$(($(nproc) - 1))"
run "keyword file turn" "$bin/velora_bench_keyword_turn" "${process_args[@]}" --runs "$runs"
run "64 kB paste" "$bin/velora_bench_paste" "${process_args[@]}" --runs "$slow_runs"
run "hang-up to exit" "$bin/velora_bench_hangup" "${process_args[@]}" --runs "$hangups" \
    --state-runs "$state_runs"
if command -v strace >/dev/null; then
    run "idle wake-ups" python3 "$here/process/idle_wakeups.py" "$velora" "$wake_seconds"
fi
run "many doors" "$bin/velora_bench_many_doors" "${process_args[@]}" --runs "$many_runs" \
    --doors "$doors" --seconds "$seconds" --poll-loop "$(realpath "$bin/velora_bench_idle_cpu")"

echo
echo "== machine"
model=$(lscpu | sed -n 's/^Model name: *//p' | head -n1)
cpus=$(nproc)
echo "CPU: $model, $cpus cores ($(lscpu | sed -n 's/^Hypervisor vendor: *//p' | head -n1 | sed 's/^./virtual machine (&/;s/$/)/')); kernel $(uname -r); $(date -u '+%Y-%m-%d')"
echo
echo "| figure | goal | measured (median, spread over runs) | verdict |"
echo "|---|---|---|---|"
sed -n 's/.*ROW|/ROW|/p' "$log" | while IFS='|' read -r _ figure goal measured verdict; do
    echo "| $figure | $goal | $measured | $verdict |"
done
