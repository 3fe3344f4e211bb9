#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz preset's build, each for FUZZ_SECONDS
# (default 60), starting from its seeds in tests/fuzz/corpus/<name>.
#   fuzz/run.sh [NAME...]     (no names: every target built)
# New inputs go to build/fuzz/corpus/<name>, findings (crash-*, leak-*,
# timeout-*, oom-*) to build/fuzz/findings/<name>, the fuzzer's output to
# build/fuzz/logs/<name>.log. Exits non-zero when any target found something.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-60}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for program in "$build"/bin/fuzz_*; do
        [ -x "$program" ] && names+=("${program##*/fuzz_}")
    done
fi
if [ ${#names[@]} -eq 0 ]; then
    echo "No fuzz targets in $build/bin: build the fuzz preset first" >&2
    exit 2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:print_stacktrace=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen
# The targets write every input to a scratch folder under TMPDIR, and the
# readers' safe writes sync: in memory that costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

failed=()
for name in "${names[@]}"; do
    program=$build/bin/fuzz_$name
    if [ ! -x "$program" ]; then
        echo "$name: no program $program" >&2
        failed+=("$name")
        continue
    fi
    corpus=$build/corpus/$name
    findings=$build/findings/$name
    mkdir -p "$corpus" "$findings" "$build/logs"
    dict=()
    [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
    echo "== $name: ${seconds}s"
    nice -n 10 "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
        "$corpus" "$root/tests/fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1
    status=$?
    grep -E '^(Done|stat::number_of_executed_units)' "$build/logs/$name.log" | tail -2
    if [ $status -ne 0 ]; then
        echo "$name: FINDING (exit $status), see $build/logs/$name.log and $findings/"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz target:|.*runtime error)' \
            "$build/logs/$name.log" | head -5
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Findings in: ${failed[*]}"
    exit 1
fi
echo "No findings."
