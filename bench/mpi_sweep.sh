#!/usr/bin/env bash
# The sample's sweep (its own plan and window) as one process with one
# thread, as two MPI processes with one thread each, and as one process with
# two threads; prints the times and the divided run's parallel efficiency
# (one process's time over twice the two processes' time). Each is run
# ROUNDS times (default 3), interleaved, and the best counts: the host's own
# load moves single runs by 20 %. The median of the rounds' own efficiencies
# (each from runs of the same minute) is printed beside it.
# Usage: [ROUNDS=N] mpi_sweep.sh path/to/aurivo-cli [mpirun]
set -eu
cli=$(readlink -f "$1")
mpirun=${2:-mpirun}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl_vader_single_copy_mechanism=none
# One machine without a fabric: Open MPI's UCX layer would spend 0.2 s of
# every start looking for one (see docs/cluster.md).
export OMPI_MCA_pml=${OMPI_MCA_pml:-ob1}
# The estimate's speed record must not change the user's.
export XDG_CACHE_HOME=$work/cache

"$cli" new "$work/base.avo" --sample >/dev/null
seconds() { # seconds COMMAND...: the wall time of a run on a fresh copy
    rm -rf "$work/run"
    mkdir "$work/run"
    cp -r "$work/base.avo" "$work/base" "$work/run/"
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$work/run" && "$@" >/dev/null 2>"$work/err") || { cat "$work/err" >&2; exit 1; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
pair() { # two whole single-process runs side by side, without MPI: the time of the slower
    rm -rf "$work/a" "$work/b"
    mkdir "$work/a" "$work/b"
    cp -r "$work/base.avo" "$work/base" "$work/a/"
    cp -r "$work/base.avo" "$work/base" "$work/b/"
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$work/a" && "$cli" run base.avo --threads 1 >/dev/null 2>&1) &
    (cd "$work/b" && "$cli" run base.avo --threads 1 >/dev/null 2>&1)
    wait
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
one= two= threads= side= ratios= sides= against=
for round in $(seq "${ROUNDS:-3}"); do
    t1=$(seconds "$cli" run base.avo --threads 1)
    one=$(least "$t1" "$one")
    t2=$(seconds "$mpirun" -n 2 "$cli" run base.avo --threads 1)
    two=$(least "$t2" "$two")
    ratios="$ratios $(awk -v a="$t1" -v b="$t2" 'BEGIN { print 100 * a / (2 * b) }')"
    t=$(seconds "$cli" run base.avo --threads 2)
    threads=$(least "$t" "$threads")
    t=$(pair)
    side=$(least "$t" "$side")
    sides="$sides $(awk -v a="$t1" -v b="$t" 'BEGIN { print 100 * a / b }')"
    # The divided run against two whole runs of the same minute: what MPI
    # and the division cost, apart from the machine's own limit.
    against="$against $(awk -v a="$t" -v b="$t2" 'BEGIN { print 100 * a / (2 * b) }')"
done
printf 'MPI sweep of the sample (26 frequencies, per-frequency mode; best of %d)\n' "${ROUNDS:-3}"
printf '  1 process  x 1 thread : %6.2f s\n' "$one"
printf '  2 processes x 1 thread: %6.2f s   parallel efficiency %.0f %% (median of the rounds %.0f %%)\n' \
    "$two" "$(awk -v a="$one" -v b="$two" 'BEGIN { print 100 * a / (2 * b) }')" \
    "$(echo "$ratios" | median)"
printf '  1 process  x 2 threads: %6.2f s   (for comparison)\n' "$threads"
# What this machine gives two processes that share nothing but its caches
# and memory: the most the divided run can reach.
printf '  2 whole runs side by side, no MPI: %6.2f s   (the machine gives two processes %.0f %%, median %.0f %%)\n' \
    "$side" "$(awk -v a="$one" -v b="$side" 'BEGIN { print 100 * a / b }')" "$(echo "$sides" | median)"
printf '  the divided run against the two side by side: %.0f %% (median of the rounds)\n' \
    "$(echo "$against" | median)"
