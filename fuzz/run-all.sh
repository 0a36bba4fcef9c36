#!/usr/bin/env bash
# Runs every fuzz target for a while on a copy of its seed corpus (the seeds in the source tree
# stay as they are) and fails when any target crashes, leaks, runs out of memory or hangs.
# Before it fuzzes, a target replays the inputs of fuzz/regressions/<target>/ once each: the
# faults fuzzing has found stay found.
#
#   fuzz/run-all.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a build configured with -DVELORA_FUZZ=ON by clang; SECONDS (default 30) is
# each target's time. FUZZ_JOBS targets (default 4) run at once. One line per target; what a
# failing target left (its input and its output) is kept in BUILD_DIR/fuzz-artifacts/.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "$0: no build directory $1" >&2; exit 2; }
seconds=${2:-30}
jobs_at_once=${FUZZ_JOBS:-4}
case "$seconds$jobs_at_once" in
    *[!0-9]*) echo "$0: SECONDS and FUZZ_JOBS are whole numbers" >&2; exit 2 ;;
esac

fuzz_dir=$(cd "$(dirname "$0")" && pwd)
artifacts="$build_dir/fuzz-artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/velora-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT

targets=()
for corpus in "$fuzz_dir"/corpus/*/; do
    targets+=("$(basename "$corpus")")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "$0: no seed corpora in $fuzz_dir/corpus" >&2
    exit 2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one target and leaves its one-line result in $work/<target>.result.
run_target() {
    local target=$1
    local binary="$build_dir/fuzz/$target"
    local dir="$work/$target"
    local result="$work/$target.result"
    mkdir -p "$dir/corpus" "$dir/found"
    if [ ! -x "$binary" ]; then
        printf 'FAIL  %-17s not built (%s)\n' "$target" "$binary" >"$result"
        return
    fi
    cp -R "$fuzz_dir/corpus/$target/." "$dir/corpus/"
    for input in "$fuzz_dir/regressions/$target"/*; do
        [ -f "$input" ] || continue
        if ! "$binary" -timeout=10 -rss_limit_mb=2048 "$input" >"$dir/log" 2>&1; then
            keep_failure "$target" "$dir/log" "$input"
            printf 'FAIL  %-17s %s on regression input %s; log %s\n' "$target" "$(failure_kind "$dir/log")" \
                "$input" "$artifacts/$target/log" >"$result"
            return
        fi
    done
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/found/" "$dir/corpus" >"$dir/log" 2>&1
    local status=$?

    local done_line execs
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -n 1)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    if [ $status -eq 0 ] && [ -n "$done_line" ]; then
        local cov ft corp
        cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
        ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
        corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$done_line")
        printf 'PASS  %-17s %10s execs  cov %-5s ft %-6s corpus %s\n' "$target" "${execs:-?}" "$cov" "$ft" "$corp" >"$result"
        return
    fi

    local kept=""
    for input in "$dir"/found/*; do
        [ -e "$input" ] && kept="$artifacts/$target/$(basename "$input")"
    done
    keep_failure "$target" "$dir/log" "$dir"/found/*
    printf 'FAIL  %-17s %s (exit %s); input %s; log %s\n' "$target" "$(failure_kind "$dir/log")" "$status" \
        "${kept:-none}" "$artifacts/$target/log" >"$result"
}

# What a failing run's log says went wrong.
failure_kind() {
    if grep -q 'ERROR: libFuzzer: timeout' "$1"; then echo hang
    elif grep -q 'ERROR: LeakSanitizer' "$1"; then echo leak
    elif grep -q 'ERROR: libFuzzer: out-of-memory' "$1"; then echo out-of-memory
    else echo crash
    fi
}

# Keeps a failing target's log and inputs in BUILD_DIR/fuzz-artifacts/<target>/.
keep_failure() {
    local target=$1 log=$2
    shift 2
    rm -rf "$artifacts/$target"
    mkdir -p "$artifacts/$target"
    cp "$log" "$artifacts/$target/log"
    for input in "$@"; do
        [ -e "$input" ] && cp "$input" "$artifacts/$target/"
    done
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs_at_once at a time"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do
        wait -n
    done
    run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
    cat "$work/$target.result"
    case "$(cat "$work/$target.result")" in FAIL*) failed=1 ;; esac
done
exit $failed
