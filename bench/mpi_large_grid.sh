#!/usr/bin/env bash
# One frequency on a 400 x 300 x 250 grid (30 million cells): one process
# with two threads, and the grid split between two processes of one thread
# each (--split 2). Each is run with two windows and timed from the outside;
# the difference of the two times is the time loop alone (loading, checks,
# gathering and saving cancel out), printed as cell updates per second and
# as the split run's share of the threaded run's speed. Also each process's
# peak memory, and what the grid adds to it per cell of its slab.
# Usage: mpi_large_grid.sh path/to/aurivo-cli [mpirun]
set -eu
cli=$(readlink -f "$1")
mpirun=${2:-mpirun}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl_vader_single_copy_mechanism=none TARVO_SKIP_PAUSES=1
export XDG_CACHE_HOME=$work/cache
X=400 Y=300 Z=250
short=250 long=750 # time steps of the two windows (1 cm cells)

# Peak resident memory (KiB) of the command, printed by the process itself.
peak='import resource, subprocess, sys
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=sys.stderr)
print("peak_kib", resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(code)'

project() { # project DIR STEPS X Y Z
    "$cli" new "$1.avo" --sample >/dev/null
    # The sample's driver and baffle, moved into the larger room.
    "$cli" set "$1.avo" project.Xsize="$3" project.Ysize="$4" project.Zsize="$5" \
        driver.Xd=$(($3 * 2 / 3)) driver.Yd=$(($4 / 2)) driver.Zd=$(($5 / 2)) \
        project.MicX=$(($3 / 4)) project.MicY=$(($4 / 2)) project.MicZ=$(($5 / 2)) \
        project.FreqMin=200 project.FreqMax=200 project.DataMode=1 job.start=0.002 \
        job.stop="$(awk -v n="$2" 'BEGIN { printf "%.6f", n * sqrt(0.3) * 0.01 / 340 }')" \
        >/dev/null
}
seconds() { # seconds STEPS COMMAND...: wall time of a run on a fresh project
    local steps=$1
    shift
    rm -rf "$work/run" && mkdir "$work/run"
    (cd "$work/run" && project a "$steps" $X $Y $Z)
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$work/run" && "$@" >"$work/out" 2>"$work/err") || { cat "$work/err" >&2; exit 1; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
rate() { # rate SECONDS_SHORT SECONDS_LONG: Mcell/s of the extra steps
    awk -v s="$1" -v l="$2" -v n=$((long - short)) -v c=$((X * Y * Z)) \
        'BEGIN { printf "%.0f", n * c / (l - s) / 1e6 }'
}

threads_short=$(seconds $short python3 -c "$peak" "$cli" run a.avo --threads 2)
threads_long=$(seconds $long python3 -c "$peak" "$cli" run a.avo --threads 2)
threads_peak=$(awk '/peak_kib/ { print $2 }' "$work/out" "$work/err" | head -1)
split_short=$(seconds $short "$mpirun" -n 2 python3 -c "$peak" "$cli" run a.avo --threads 1 --split 2)
split_long=$(seconds $long "$mpirun" -n 2 python3 -c "$peak" "$cli" run a.avo --threads 1 --split 2)
split_peaks=$(awk '/peak_kib/ { print $2 }' "$work/out" "$work/err" | sort -n | tr '\n' ' ')
# A process's own memory without a large grid: the same run on a tiny one.
rm -rf "$work/tiny" && mkdir "$work/tiny"
(cd "$work/tiny" && project a $short 70 60 50 &&
    "$mpirun" -n 2 python3 -c "$peak" "$cli" run a.avo --threads 1 --split 2 >"$work/out" 2>&1)
base=$(awk '/peak_kib/ { print $2 }' "$work/out" | sort -n | tail -1)

one=$(rate "$threads_short" "$threads_long")
two=$(rate "$split_short" "$split_long")
member=${split_peaks%% *}
printf 'Large grid %d x %d x %d, one frequency, time loop only (%d steps)\n' $X $Y $Z \
    $((long - short))
printf '  1 process  x 2 threads: %6s Mcell/s   peak %5.0f MiB\n' "$one" \
    "$(awk -v k="$threads_peak" 'BEGIN { print k / 1024 }')"
printf '  2 processes x 1 thread: %6s Mcell/s   %.0f %% of the threaded speed\n' "$two" \
    "$(awk -v a="$one" -v b="$two" 'BEGIN { print 100 * b / a }')"
printf '  peaks of the 2 processes: %s KiB (the first also gathers whole results);\n' \
    "$split_peaks"
# The second process's slab: half the planes, and 8 halo planes (one thread
# a process holds 8 of its neighbour's).
printf '  the second holds %.1f bytes a cell of its slab and halo planes above a tiny run'"'"'s %d KiB\n' \
    "$(awk -v m="$member" -v b="$base" -v c=$(((X / 2 + 8) * Y * Z)) \
        'BEGIN { print (m - b) * 1024 / c }')" "$base"
