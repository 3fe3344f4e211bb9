#!/usr/bin/env bash
# aurivo-cli killed or interrupted at random moments of a run and of the save
# that ends it, in both storage modes that write result files (Memory: all at
# the save; File: each one as the next frequency starts, the last at the save).
#
# Every trial starts from a copy of a project that holds a whole run made at
# Eo = 2.83 V, switches the drive to 5.66 V and runs it again, so the new
# run's SPL at the microphone is 6 dB above the old one: any result file can
# be told to belong to the old or to the new run by its SPL alone.
#
# After SIGKILL the project must be the old one or the new one: a file that
# `info` reads, listing the old plan or the new one, every listed result file
# present, every result shown of the same run as the project file (old file:
# old SPL, new file: new SPL). A result file that a killed save replaced
# before it could write the project file must be reported by `info` (a
# warning and exit 1), never shown as data; such trials are counted.
# Temporary files a killed save leaves are counted; the next save must
# succeed and remove them (checked on the first few such trials).
# After SIGINT the program exits 130 (0 if it had finished already), and the
# project holds every frequency the run printed, all of the new run and all
# readable.
#
# Usage: cli_faults.sh path/to/aurivo-cli [trials per case]
# Cases: 2 storage modes x {KILL, INT} x {during the run, during the save}.
# Prints a table of the checks that failed and how often, then
# "N passed, N failed" over all trials.
set -u
cli=$(readlink -f "$1")
per_case=${2:-10}
export TARVO_SKIP_PAUSES=${TARVO_SKIP_PAUSES:-1}
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
# Own process groups for the runs: a background job of a script would
# otherwise start with SIGINT ignored, and Ctrl-C would find no handler.
set -m

now_ms() { echo $(($(date +%s%N) / 1000000)); }
rows() { grep -cE '^ +[0-9]+\.[0-9]{2} +-?[0-9]' "$1"; }
# The frequencies a project file lists, one a line.
listed() { grep -o '<Freq>[^<]*</Freq>' "$1" | sed -e 's|<Freq>||' -e 's|</Freq>||'; }
die() {
    echo "SETUP FAILED: $*"
    sed 's/^/  | /' "$work"/out "$work"/err 2>/dev/null | head -30
    exit 1
}

# Eight frequencies (100 Hz x 1.3^n up to 627 Hz) over 0 to 3 ms of simulated
# time in the sample room, on one thread: a run of a second or two.
plan() { # plan FILE MODE
    sed -i -e 's|<FreqMin>[^<]*</FreqMin>|<FreqMin>100.00000</FreqMin>|' \
        -e 's|<FreqMax>[^<]*</FreqMax>|<FreqMax>600.00000</FreqMax>|' \
        -e 's|<FreqStep>[^<]*</FreqStep>|<FreqStep>1.30000</FreqStep>|' \
        -e 's|<start>[^<]*</start>|<start>0.00000</start>|' \
        -e 's|<stop>[^<]*</stop>|<stop>0.00300</stop>|' \
        -e "s|<DataMode>[^<]*</DataMode>|<DataMode>$2</DataMode>|" "$1"
    grep -q "<DataMode>$2</DataMode>" "$1" || die "no DataMode element in $1"
}
set_eo() { sed -i -e "s|<Eo>[^<]*</Eo>|<Eo>$2</Eo>|" "$1"; }

# --- The old and the new run of each mode, and how long their parts take.
declare -A run_ms save_ms plan_size
for mode in 2 1; do
    m=mode$mode
    mkdir "$m" && cd "$m" || exit 1
    "$cli" new base.avo --sample >"$work/out" 2>"$work/err" || die "new"
    plan base.avo "$mode"
    set_eo base.avo 2.83000
    "$cli" run base.avo --threads 1 >"$work/out" 2>"$work/err" || die "old run"
    "$cli" export base.avo --frd old.frd >"$work/out" 2>"$work/err" || die "old export"
    plan_size[$m]=$(grep -vc "^\*" old.frd)
    [ "${plan_size[$m]}" -ge 6 ] || die "the plan has ${plan_size[$m]} frequencies"
    # The new run, timed: start to the last frequency's row, and from there
    # to the end of the save.
    rm -rf ref ref.avo && cp -a base ref && cp base.avo ref.avo && set_eo ref.avo 5.66000
    start=$(now_ms)
    : >ref.out
    "$cli" run ref.avo --threads 1 >ref.out 2>ref.err &
    pid=$!
    while kill -0 "$pid" 2>/dev/null && [ "$(rows ref.out)" -lt "${plan_size[$m]}" ]; do
        sleep 0.002
    done
    last=$(now_ms)
    wait "$pid" || die "new run"
    pid=
    done_at=$(now_ms)
    run_ms[$m]=$((last - start))
    save_ms[$m]=$((done_at - last))
    "$cli" export ref.avo --frd new.frd >"$work/out" 2>"$work/err" || die "new export"
    # The two runs must be told apart by SPL everywhere.
    awk 'NR == FNR { if ($1 !~ /^\*/) old[$1] = $2; next }
         $1 !~ /^\*/ { d = $2 - old[$1]; if (d < 5.5 || d > 6.5) bad = 1 }
         END { exit bad }' old.frd new.frd || die "old and new runs are not 6 dB apart"
    echo "mode $mode: ${plan_size[$m]} frequencies, run ${run_ms[$m]} ms, save and exit ${save_ms[$m]} ms"
    cd "$work" || exit 1
done

# --- Checks of one trial's project. Each failed check is counted by name.
declare -A failed_checks=()
trial_failures=0
note() { # note CHECK TEXT
    failed_checks[$1]=$((${failed_checks[$1]:-0} + 1))
    trial_problems+=("$1: $2")
}

# Which run the result of each row of an FRD belongs to: "old", "new" or "?".
classify() { # classify OLD.frd NEW.frd TRIAL.frd
    awk 'FILENAME == ARGV[1] { if ($1 !~ /^\*/) old[$1] = $2; next }
         FILENAME == ARGV[2] { if ($1 !~ /^\*/) new[$1] = $2; next }
         $1 !~ /^\*/ {
             d = $2 - old[$1]; e = $2 - new[$1]
             if (($1 in old) && d < 0.05 && d > -0.05) print $1, "old"
             else if (($1 in new) && e < 0.05 && e > -0.05) print $1, "new"
             else print $1, "?"
         }' "$1" "$2" "$3"
}

check_project() { # check_project DIR SIGNAL PHASE CODE OLD_SUM
    local dir=$1 sig=$2 code=$4 old_sum=$5 m=$mode_dir
    local avo=$dir/t.avo data=$dir/t/data
    local state=new
    [ "$(md5sum <"$avo")" = "$old_sum" ] && state=old

    # The project file reads. A non-zero exit is allowed only with a warning
    # for each result that could not be shown (missing, damaged, of another
    # run); those results must still be listed.
    "$cli" info "$avo" >"$dir/info.out" 2>"$dir/info.err"
    local info_code=$? n_warned
    n_warned=$(grep -c 'warning: Result of' "$dir/info.err")
    if [ "$info_code" -ne 0 ] && { [ "$n_warned" -eq 0 ] || ! grep -q '^Results ' "$dir/info.out"; }; then
        note "project file unreadable" "info exit $info_code: $(head -c 300 "$dir/info.err")"
        return
    fi

    # Every listed result has its file; info shows it or warns about it.
    local n_listed n_info missing=0 f
    n_listed=$(listed "$avo" | wc -l)
    n_info=$(sed -n 's/^Results *\([0-9]*\).*/\1/p' "$dir/info.out")
    while read -r f; do
        [ -f "$data/$(awk -v f="$f" 'BEGIN { printf "%.3f", f }').3dz" ] || missing=$((missing + 1))
    done < <(listed "$avo")
    [ "$missing" -eq 0 ] || note "listed result file missing" "$missing of $n_listed"
    [ $((${n_info:-0} + n_warned)) -eq "$n_listed" ] ||
        note "info drops listed results" "file lists $n_listed, info shows ${n_info:-none} and warns of $n_warned"
    [ "$n_warned" -eq 0 ] || [ "$info_code" -ne 0 ] ||
        note "info warns but succeeds" "$n_warned warning(s), exit 0"
    if [ "$n_warned" -gt 0 ]; then
        # Caught, not prevented: results of the project are gone. Accepted
        # after SIGKILL (no program can finish its save then), counted.
        if [ "$sig" = KILL ]; then
            trial_detected=1
            detected_trials=$((detected_trials + 1))
            detected_results=$((detected_results + n_warned))
        else
            note "results unreadable after SIGINT" "$n_warned: $(grep -m1 'warning:' "$dir/info.err")"
        fi
    fi

    # Old file: the whole old plan. New file: the run's printed frequencies.
    local n_printed
    n_printed=$(rows "$dir/run.out")
    if [ "$state" = old ]; then
        [ "$n_listed" -eq "${plan_size[$m]}" ] ||
            note "old project changed" "lists $n_listed of ${plan_size[$m]}"
    elif [ "$sig" = KILL ] && [ "$n_listed" -ne "${plan_size[$m]}" ]; then
        note "new project incomplete" "lists $n_listed of ${plan_size[$m]} after SIGKILL"
    fi
    if [ "$sig" = INT ]; then
        case $code in
        130) ;;
        0) # only a run that had ended, and saved all, before the signal came
            grep -q 'saved$' "$dir/run.out" && [ "$n_printed" -eq "${plan_size[$m]}" ] ||
                note "SIGINT exit status" "exit 0 without a whole run" ;;
        *) note "SIGINT exit status" "exit $code" ;;
        esac
        if [ "$state" = old ] && [ "$n_printed" -gt 0 ]; then
            note "SIGINT lost the run" "$n_printed frequencies printed, project unchanged (exit $code)"
        elif [ "$state" = new ] && [ "$n_printed" -ne "$n_listed" ]; then
            note "SIGINT saved other than printed" "printed $n_printed, project lists $n_listed (exit $code)"
        fi
        # The summary line says what was saved; it must not be lost either.
        if [ "$state" = new ] && ! grep -q 'saved' "$dir/run.out"; then
            note "SIGINT: summary line lost" "exit $code, project saved"
        fi
        # The whole plan computed, yet interrupted: the signal came in the save.
        [ "$n_printed" -eq "${plan_size[$m]}" ] && grep -q 'saved (interrupted)' "$dir/run.out" &&
            int_in_save=$((int_in_save + 1))
    fi

    # Each result shown belongs to the run of the project file: a result of
    # the other run passed off as data is the one thing never allowed.
    if [ "${n_info:-0}" -gt 0 ]; then
        local ignore=()
        [ "$n_warned" -gt 0 ] && ignore=(--ignore-damaged)
        if "$cli" export "$avo" --frd "$dir/t.frd" "${ignore[@]}" >"$dir/exp.out" 2>"$dir/exp.err"; then
            local foreign
            foreign=$(classify "$m/old.frd" "$m/new.frd" "$dir/t.frd" |
                awk -v want="$state" '$2 != want { printf "%s Hz (%s) ", $1, $2 }')
            [ -z "$foreign" ] || note "results of another run" "$state project: $foreign"
        else
            note "export fails" "$(head -c 300 "$dir/exp.err")"
        fi
    fi

    # Temporary files of the safe writer beside the project or its results.
    local temps
    temps=$(find "$dir" -name '*.tmp' | wc -l)
    if [ "$temps" -gt 0 ]; then
        if [ "$sig" = KILL ]; then
            leftover_trials=$((leftover_trials + 1))
            leftover_files=$((leftover_files + temps))
            # The next save must work beside them and clear them away.
            if [ "$next_save_checks" -lt 4 ]; then
                next_save_checks=$((next_save_checks + 1))
                if "$cli" run "$avo" --threads 1 >"$dir/again.out" 2>"$dir/again.err" &&
                    "$cli" info "$avo" >"$dir/again.info" 2>&1; then
                    local still
                    still=$(find "$dir" -name '*.tmp' | wc -l)
                    [ "$still" -eq 0 ] ||
                        note "temporary files survive the next save" "$still of $temps"
                else
                    note "save after leftovers fails" "$(head -c 300 "$dir/again.err")"
                fi
            fi
        else
            note "temporary files left" "$temps after SIG$sig"
        fi
    fi
    # Recorded for the summary.
    outcome="$state project, $n_listed listed, $n_printed printed, exit $code"
}

# --- The trials, within a time budget that leaves room below the test's
# timeout on a slow machine; cases cut short say so.
began=$(now_ms)
budget_ms=${FAULTS_BUDGET_MS:-420000}
leftover_trials=0
leftover_files=0
detected_trials=0
detected_results=0
int_in_save=0
next_save_checks=0
total=0
declare -A case_failures case_trials case_late case_detected

trial() { # trial MODE SIGNAL PHASE NUMBER
    local mode=$1 sig=$2 phase=$3 i=$4 delay how code old_sum
    local key="mode $mode SIG$sig $phase" dir=$work/trial
    mode_dir=mode$mode
    rm -rf "$dir" && mkdir "$dir"
    cp -a "$mode_dir/base" "$dir/t" && cp "$mode_dir/base.avo" "$dir/t.avo"
    set_eo "$dir/t.avo" 5.66000
    old_sum=$(md5sum <"$dir/t.avo")
    : >"$dir/run.out"
    "$cli" run "$dir/t.avo" --threads 1 >"$dir/run.out" 2>"$dir/run.err" &
    pid=$!
    if [ "$phase" = run ]; then
        # Anywhere in the computation of a random frequency of the plan:
        # after its predecessor's row, within 3/4 of a frequency's time. Paced by
        # the rows, so a busy machine moves no trial past the run's end.
        local k=$((RANDOM % plan_size[$mode_dir]))
        while kill -0 "$pid" 2>/dev/null && [ "$(rows "$dir/run.out")" -lt "$k" ]; do
            sleep 0.002
        done
        delay=$((RANDOM % (3 * run_ms[$mode_dir] / (4 * plan_size[$mode_dir]) + 1)))
        sleep "$(awk -v d="$delay" 'BEGIN { printf "%.3f", d / 1000 }')"
        how="$delay ms after row $k"
    else
        # The save follows the last frequency's row.
        while kill -0 "$pid" 2>/dev/null &&
            [ "$(rows "$dir/run.out")" -lt "${plan_size[$mode_dir]}" ]; do
            sleep 0.002
        done
        if ((i % 2 == 0)); then
            # As soon as a temporary file of the save appears.
            while kill -0 "$pid" 2>/dev/null &&
                [ -z "$(find "$dir" -name '*.tmp' -print -quit)" ]; do
                sleep 0.001
            done
            how="at a temporary file of the save"
        else
            # Somewhere in the time the reference run's save took.
            delay=$((RANDOM % (save_ms[$mode_dir] + 1)))
            sleep "$(awk -v d="$delay" 'BEGIN { printf "%.3f", d / 1000 }')"
            how="$delay ms after the last row"
        fi
    fi
    if ! kill -"$sig" "$pid" 2>/dev/null; then
        how="$how (already ended)"
        case_late[$key]=$((${case_late[$key]:-0} + 1))
    fi
    wait "$pid" 2>/dev/null
    code=$?
    pid=
    trial_problems=()
    trial_detected=0
    outcome=
    check_project "$dir" "$sig" "$phase" "$code" "$old_sum"
    total=$((total + 1))
    case_trials[$key]=$((${case_trials[$key]:-0} + 1))
    case_detected[$key]=$((${case_detected[$key]:-0} + trial_detected))
    if [ ${#trial_problems[@]} -gt 0 ]; then
        trial_failures=$((trial_failures + 1))
        case_failures[$key]=$((${case_failures[$key]:-0} + 1))
        echo "FAIL $key #$i, signal $how: $outcome"
        printf '  - %s\n' "${trial_problems[@]}"
    fi
}

# Round by round through all cases, so a spent budget cuts them evenly.
for ((round = 1; round <= per_case; round++)); do
    if (($(now_ms) - began > budget_ms)); then
        echo "time budget spent: stopped after $((round - 1)) of $per_case rounds"
        break
    fi
    for mode in 2 1; do
        for sig in KILL INT; do
            for phase in run save; do trial "$mode" "$sig" "$phase" "$round"; done
        done
    done
done

echo
echo "Trials per case: failed / run, with results reported unreadable, signalled after the end:"
for mode in 2 1; do
    for sig in KILL INT; do
        for phase in run save; do
            key="mode $mode SIG$sig $phase"
            printf '  %-24s %3d / %-3d %3d %3d\n' "$key" "${case_failures[$key]:-0}" \
                "${case_trials[$key]:-0}" "${case_detected[$key]:-0}" "${case_late[$key]:-0}"
        done
    done
done
if [ ${#failed_checks[@]} -gt 0 ]; then
    echo "Failed checks (trials):"
    for c in "${!failed_checks[@]}"; do printf '  %-34s %d\n' "$c" "${failed_checks[$c]}"; done
fi
echo "Temporary files after SIGKILL: $leftover_files in $leftover_trials trial(s);" \
    "the next save checked after $next_save_checks of them"
echo "Results reported unreadable after SIGKILL: $detected_results in $detected_trials trial(s)"
echo "SIGINT that came during the save and waited for it: $int_in_save trial(s)"
echo "$((total - trial_failures)) passed, $trial_failures failed"
[ "$trial_failures" -eq 0 ]
