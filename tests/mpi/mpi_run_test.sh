#!/usr/bin/env bash
# aurivo-cli run as an MPI job: the files of a divided run (the plan divided,
# or each grid divided with --split) are those of a single process byte for
# byte; differing projects and impossible splits are refused before any work;
# a failing, a stopped or a killed process and Ctrl-C end the job on every
# process and keep what was gathered.
# Usage: mpi_run_test.sh path/to/aurivo-cli path/to/mpirun
set -u
cli=$1
mpirun=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() {
    echo "FAIL $1"
    [ -f "$work/err" ] && sed 's/^/  | /' "$work/err" | head -20
    failures=$((failures + 1))
}

# A sample room with a plan of `count` short frequencies from 100 Hz.
project() { # project DIR STEP [KEY=VALUE...]
    local dir=$1 step=$2
    shift 2
    mkdir -p "$dir"
    "$cli" new "$dir/a.avo" --sample >/dev/null &&
        "$cli" set "$dir/a.avo" project.FreqMin=100 project.FreqMax=300 "project.FreqStep=$step" \
            job.start=0.005 job.stop=0.02 "$@" >/dev/null || fail "project $dir"
}

# Every frequency, from a file that reads back without complaint.
results() { # results FILE
    "$cli" info "$1" >"$work/info" 2>&1 || { echo -1; return; }
    grep -c "Hz" "$work/info"
}

# Files identical to a single process: memory and file storage, 2 and 3
# processes (more processes than frequencies for one of them), broadband.
for case in "memory 2 1.5" "file 3 1.5" "memory 3 2.9" "broadband 2 1.5"; do
    set -- $case
    mode=$1 n=$2 step=$3
    extra=() run=()
    [ "$mode" = file ] && extra=(project.DataMode=1)
    [ "$mode" = broadband ] && run=(--broadband)
    rm -rf one many
    project one "$step" "${extra[@]}"
    cp -r one many
    "$cli" run one/a.avo --threads 1 "${run[@]}" >/dev/null 2>"$work/err" || fail "single $case"
    "$mpirun" -n "$n" "$cli" run many/a.avo --threads 1 "${run[@]}" >"$work/out" 2>"$work/err" ||
        fail "divided $case"
    diff -r one many >"$work/diff" || { fail "files differ: $case"; head "$work/diff"; }
    # One table, from the first process only.
    [ "$(grep -c "Freq, Hz" "$work/out")" -eq 1 ] || fail "one table: $case"
done

# Resumed as a job: only the frequencies without a readable result (one whose
# file is gone, one whose file is damaged) are computed, the kept files are
# not written again, and the files end as those of one whole run.
rm -rf one many
project one 1.5
"$cli" run one/a.avo --threads 1 >/dev/null 2>"$work/err" || fail "single for resume"
cp -a one many
files=(many/a/data/*.3dz)
rm "${files[1]}"
echo damaged >"${files[2]}"
kept=$(stat -c %y "${files[0]}")
"$mpirun" -n 2 "$cli" run many/a.avo --threads 1 --resume >"$work/out" 2>"$work/err" ||
    fail "divided resume"
grep -q "Resuming: 2 of the plan's frequencies to compute" "$work/err" || fail "resume says what it computes"
diff -r one many >"$work/diff" || { fail "files differ after a resume"; head "$work/diff"; }
[ "$(stat -c %y "${files[0]}")" = "$kept" ] || fail "a resume wrote a kept result's file again"

# One grid divided among the processes of a group (--split K): the files
# of a single process again, for 2 and 3 slabs, two groups sharing the plan,
# results kept in files, the symmetric room, and broadband.
for case in "memory 2 2" "memory 3 3" "memory 4 2" "file 2 2" "symmetry 3 3" "broadband 3 3"; do
    set -- $case
    mode=$1 n=$2 k=$3
    extra=() run=()
    [ "$mode" = file ] && extra=(project.DataMode=1)
    [ "$mode" = symmetry ] && extra=(project.Symmetry=True)
    [ "$mode" = broadband ] && run=(--broadband)
    rm -rf one many
    project one 1.5 "${extra[@]}"
    cp -r one many
    "$cli" run one/a.avo --threads 1 "${run[@]}" >/dev/null 2>"$work/err" ||
        fail "single split $case"
    "$mpirun" -n "$n" "$cli" run many/a.avo --threads 1 --split "$k" "${run[@]}" \
        >"$work/out" 2>"$work/err" || fail "split $case"
    diff -r one many >"$work/diff" || { fail "split files differ: $case"; head "$work/diff"; }
    [ "$(grep -c "Freq, Hz" "$work/out")" -eq 1 ] || fail "split one table: $case"
done

# Splits that cannot run are refused by every process before any work, the
# project unchanged: a group size that does not divide the job, a grid too
# thin for its slabs, --split outside an MPI job.
rm -rf p
project p 1.5
cp p/a.avo p/before.avo
refused() { # refused WHAT PATTERN COMMAND...
    local what=$1 pattern=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err" && fail "$what: ran"
    grep -q "$pattern" "$work/err" || fail "$what: message"
    cmp -s p/a.avo p/before.avo || fail "$what: the project changed"
}
refused "3 processes in groups of 2" "needs a number of processes it divides" \
    "$mpirun" -n 3 "$cli" run p/a.avo --split 2
refused "too many slabs" "cannot be cut into 12 slabs" \
    "$mpirun" -n 12 "$cli" run p/a.avo --split 12
refused "split alone" "start it with mpirun" "$cli" run p/a.avo --split 2

# --mpi outside a launcher: a job of one process, the same files again.
rm -rf one many
project one 1.5
cp -r one many
"$cli" run one/a.avo --threads 1 >/dev/null 2>&1
"$cli" run many/a.avo --threads 1 --mpi >/dev/null 2>"$work/err" || fail "--mpi alone"
diff -r one many >/dev/null || fail "--mpi alone: files differ"

# Tasks a launcher started without MPI between them (srun without its MPI
# plugin) refuse instead of each running the whole plan into the same files.
cp one/a.avo one/before.avo
SLURM_STEP_NUM_TASKS=2 "$cli" run one/a.avo >"$work/out" 2>"$work/err" && fail "tasks without MPI ran"
grep -q "MPI joins only 1" "$work/err" || fail "tasks without MPI: message"
cmp -s one/a.avo one/before.avo || fail "tasks without MPI: the project changed"

# Processes given projects with different plans refuse before any work.
rm -rf p q
project p 1.5
project q 1.2
cp p/a.avo p/before.avo
"$mpirun" -n 1 "$cli" run p/a.avo : -n 1 "$cli" run q/a.avo >"$work/out" 2>"$work/err" &&
    fail "different projects were run"
grep -q "do not read the same project" "$work/err" || fail "different projects: message"
cmp -s p/a.avo p/before.avo || fail "different projects: the first project changed"
# The same plan with another driver, or another enclosure: refused as well,
# not one project's results saved into the other.
for change in driver job layer; do
    rm -rf q
    cp -r p q
    cp p/a.avo q/a.avo
    case $change in
    driver) "$cli" set q/a.avo driver.Fs=30 >/dev/null ;;
    job) "$cli" set q/a.avo job.Rg=1 >/dev/null ;;
    layer) printf 'x' >>"$(ls q/a/*.bmp | head -1)" ;;
    esac
    "$mpirun" -n 1 "$cli" run p/a.avo : -n 1 "$cli" run q/a.avo >"$work/out" 2>"$work/err" &&
        fail "projects differing in the $change were run"
    grep -q "do not read the same project" "$work/err" || fail "different $change: message"
    cmp -s p/a.avo p/before.avo || fail "different $change: the first project changed"
done

# A process whose solver fails (its driver too near a face) ends the job:
# the message names the process, the first process's file stays readable.
# (Both read the one project: processes given different ones refuse before.)
rm -rf p q
project p 1.2 driver.Xd=68
"$mpirun" -n 2 "$cli" run p/a.avo --threads 1 >"$work/out" 2>"$work/err" &&
    fail "a failing process did not fail the job"
grep -q "process 1: .*StartSimulation" "$work/err" || fail "failing process: message"
[ "$(results p/a.avo)" -ge 0 ] || fail "failing process: project unreadable"

# Started in the background; waits until the first process has a row.
start_job() { # start_job DIR [OPTION...]
    local dir=$1
    shift
    ( cd "$dir" && exec "$mpirun" -n 2 "$cli" run a.avo --threads 1 "$@" >out 2>err ) &
    job=$!
    for _ in $(seq 1 600); do
        grep -q "^ *[0-9.]* *[0-9.-]* .*[0-9]$" "$dir/out" 2>/dev/null && grep -q "Hz" "$dir/out" &&
            [ "$(grep -c '^ *[0-9]' "$dir/out")" -ge 1 ] && return 0
        sleep 0.05
    done
    return 1
}
# This test's processes only (another run of the suite may share the machine).
ours() {
    local p
    for p in $(pgrep -f "aurivo-cli run a.avo"); do
        case $(readlink "/proc/$p/cwd" 2>/dev/null) in "$work"/*) echo "$p" ;; esac
    done
}
rank_pid() { # rank_pid RANK: the process of that rank of the job
    local p
    for p in $(ours); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$1" &&
            echo "$p" && return
    done
}

# The second process killed, the whole job interrupted, the second process
# alone stopped, and the same for a grid divided between the two: in each
# case every process ends and the first keeps what it gathered, in a
# project that reads back whole.
for case in kill interrupt stop split-kill split-interrupt split-stop; do
    rm -rf "$case"
    project "$case" 1.02 project.FreqMax=200
    options=()
    [ "${case#split-}" != "$case" ] && options=(--split 2)
    if ! start_job "$case" "${options[@]}"; then
        fail "$case: no result came"
        kill -9 "$job" 2>/dev/null
        wait "$job"
        continue
    fi
    case ${case#split-} in
    kill) kill -KILL "$(rank_pid 1)" ;;
    interrupt) kill -INT "$job" ;;
    stop) kill -TERM "$(rank_pid 1)" ;;
    esac
    wait "$job" && fail "$case: the job reported success"
    n=$(results "$case/a.avo")
    [ "$n" -ge 1 ] || { fail "$case: nothing kept ($n)"; sed 's/^/  | /' "$case/err" | head; }
    [ -z "$(ours)" ] || fail "$case: a process is left"
    [ "$case" = stop ] && ! grep -q "process 1: stopped before its share was done" "$case/err" &&
        fail "stop: message"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "mpi run: all passed"
