#!/usr/bin/env bash
# Numbers a designer can trust from aurivo-cli: files for other programs keep
# "." under a decimal-comma locale, a datasheet gives a consistent driver or is
# refused, a grid too coarse for the plan is named, and two runs of one
# project cannot both save.
# Usage: cli_numbers_test.sh path/to/aurivo-cli
set -u
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
. "$here/check_lib.sh"

shorten() { # two frequencies (100 and 200 Hz) over 10 ms
    "$cli" set "$1" project.FreqMin=100 project.FreqMax=150 project.FreqStep=2 job.start=0.005 \
        job.stop=0.01 >/dev/null
}

check "version" 0 "$cli" --version
contains "version names the program" "$work/out" '^aurivo-cli [0-9]'

"$cli" new s.avo --sample >/dev/null && shorten s.avo

# --- Exports under a decimal-comma locale ---------------------------------
if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    export LC_ALL=de_DE.UTF-8
    check "run under de_DE" 0 "$cli" run s.avo --threads 2
    # Standard output is the table alone; the estimate goes to standard error.
    lacks "run's table without the estimate" "$work/out" "Expected"
    contains "run's estimate on standard error" "$work/err" "Expected"
    contains "run's table with decimal points" "$work/out" '^ *200\.00 '
    check "exports under de_DE" 0 "$cli" export s.avo --frd s.frd --zma s.zma --csv s.csv \
        --excursion s.exc --group-delay s.gd --polar polar
    number='-?[0-9]+\.[0-9]+'
    for f in s.frd s.zma polar/*.frd; do
        if grep -v '^\*' "$f" | grep -qvE "^$number $number $number\$"; then
            fail "$f has a row that is not three decimal-point numbers"; sed 's/^/  | /' "$f" | head -8
        else pass; fi
    done
    for f in s.exc s.gd; do
        if grep -v '^\*' "$f" | grep -qvE "^$number $number\$"; then fail "$f rows"; else pass; fi
    done
    if tail -n +2 s.csv | grep -qvE "^$number(,$number){4}\$"; then
        fail "csv rows are not five decimal-point fields"; sed 's/^/  | /' s.csv
    else pass; fi
    contains "excursion header keeps the point" s.exc 'at Eo [0-9]*\.[0-9]* V'
    contains "polar header keeps the point" "$(ls polar/*.frd | head -1)" 'radius [0-9]*\.[0-9]* m'
    check "info under de_DE" 0 "$cli" info s.avo
    contains "info table with decimal points" "$work/out" '^ *100\.00 '
    check "info --json under de_DE" 0 "$cli" info s.avo --json
    if python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/out"; then pass; else fail "info --json"; fi
    check "set a real under de_DE" 0 "$cli" set s.avo job.Eo=2.5
    check "get under de_DE" 0 "$cli" get s.avo job.Eo
    contains "get keeps the point" "$work/out" '^2\.50000$'
    unset LC_ALL
else
    fail "the locale de_DE.UTF-8 is missing (scripts/install-deps makes it)"
fi

# Exports to standard output.
check "frd to standard output" 0 "$cli" export s.avo --frd -
contains "frd rows on standard output" "$work/out" '^200\.0000 '
check "drivers --json" 0 "$cli" drivers hm170 --json
if python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d[0]["name"] == "AUDAX HM170C0" and abs(d[0]["Vas"] - 30.6) < 1e-6' "$work/out"; then pass; else fail "drivers --json"; cat "$work/out"; fi

# --- A datasheet gives a consistent driver ----------------------------------
"$cli" new d.avo --sample >/dev/null
before=$(md5sum d.avo)
check "a contradicting datasheet" 1 "$cli" set d.avo driver.Re=5.6 driver.Sd=0.0214 driver.Fs=38 \
    driver.Vas=30 driver.Qes=0.45 driver.Qms=4 driver.Le=0.5 driver.BL=7.5 driver.Mms=0.02
contains "the refusal names Mms and what it should be" "$work/err" 'driver.Mms=0.02 where Fs, Vas and Sd give 0.039'
contains "the refusal names BL" "$work/err" 'driver.BL=7.5 where'
if [ "$(md5sum d.avo)" = "$before" ]; then pass; else fail "a refused datasheet changed the project"; fi
check "the Thiele-Small values alone" 0 "$cli" set d.avo driver.Re=5.6 driver.Sd=0.0214 \
    driver.Fs=38 driver.Vas=30 driver.Qes=0.45 driver.Qms=4 driver.Le=0.5
contains "the rest is derived" "$work/out" "derived Mms, Cms, Rms, BL and R"
check "the radius follows Sd" 0 "$cli" get d.avo driver.R driver.Mms driver.BL
if [ "$(tr '\n' ' ' <"$work/out")" = "8.253382 0.03900388 10.765232 " ]; then pass; else fail "derived values: $(cat "$work/out")"; fi
check "a datasheet that agrees within 1 %" 0 "$cli" set d.avo driver.Fs=38 driver.Vas=30 \
    driver.Mms=0.0392 driver.BL=10.8
check "the given values are kept" 0 "$cli" get d.avo driver.Mms driver.BL
if [ "$(tr '\n' ' ' <"$work/out")" = "0.03920 10.80000 " ]; then pass; else fail "given values: $(cat "$work/out")"; fi
# The moving mass alone moves the resonance; the compliance (Vas) stays.
check "the moving mass alone" 0 "$cli" set d.avo driver.Mms=0.03
contains "Fs follows the mass" "$work/out" "derived Fs, Vas, Qes, Qms"
check "Fs and Vas after the mass" 0 "$cli" get d.avo driver.Fs driver.Vas
if [ "$(tr '\n' ' ' <"$work/out")" = "43.328823 30.00000 " ]; then pass; else fail "Fs and Vas: $(cat "$work/out")"; fi

# --- A grid too coarse for the plan's highest frequency ---------------------
"$cli" new g.avo --sample >/dev/null
"$cli" set g.avo project.GridSize=0.1 project.FreqMin=1000 project.FreqMax=1000 project.FreqStep=2 \
    job.start=0.005 job.stop=0.01 >/dev/null
before=$(md5sum g.avo)
check "a grid of 3.4 cells per wavelength" 1 "$cli" run g.avo
contains "the refusal names the resolution" "$work/err" "3.4 cells per wavelength at 1000.0 Hz"
contains "and where results become unreliable" "$work/err" "results above 340.0 Hz"
if [ "$(md5sum g.avo)" = "$before" ]; then pass; else fail "a refused run changed the project"; fi
check "forced" 0 "$cli" run g.avo --force
"$cli" set g.avo --clear-results project.GridSize=0.05 >/dev/null
check "a grid of 6.8 cells per wavelength" 0 "$cli" run g.avo
contains "runs with a note" "$work/err" "6.8 cells per wavelength at 1000.0 Hz"
check "the sample's grid" 0 "$cli" run s.avo
lacks "no note for the sample" "$work/err" "cells per wavelength"

# --- One run of a project at a time -------------------------------------------
lock=s.avo.lock
python3 -c 'import fcntl, os, sys, time
f = open(sys.argv[1], "w"); fcntl.flock(f, fcntl.LOCK_EX); f.write(str(os.getpid())); f.flush()
time.sleep(30)' "$lock" &
holder=$!
for _ in $(seq 50); do [ -s "$lock" ] && break; sleep 0.1; done
before=$(md5sum s.avo)
check "a second run" 1 "$cli" run s.avo
contains "names the holder" "$work/err" "in use by process $(cat "$lock")"
check "a set while it runs" 1 "$cli" set s.avo job.Eo=3
if [ "$(md5sum s.avo)" = "$before" ]; then pass; else fail "a refused run changed the project"; fi
check "reading is fine" 0 "$cli" info s.avo
check "set of a project in a missing folder" 1 "$cli" set nowhere/s.avo job.Eo=3
contains "says it does not exist" "$work/err" 'nowhere/s.avo" does not exist'
kill "$holder"; wait "$holder" 2>/dev/null; holder=
# A holder killed leaves its file; the lock itself went with the process.
if [ -e "$lock" ]; then pass; else fail "the killed holder's lock file is gone"; fi
check "a run after the holder was killed" 0 "$cli" run s.avo
if [ ! -e "$lock" ]; then pass; else fail "a run leaves its lock file"; fi

# --- A resumed run computes what is missing and keeps the rest ---------------
"$cli" new w.avo --sample >/dev/null
shorten w.avo
"$cli" set w.avo project.FreqMax=700 >/dev/null # 100 ... 800 Hz: 4 frequencies
"$cli" run w.avo --threads 2 >/dev/null 2>&1
cp w.avo whole.avo
files=(w/data/*.3dz)
rm "${files[3]}"
kept=$(stat -c %y "${files[0]}")
check "resume" 0 "$cli" run w.avo --resume
contains "resume names what it computes" "$work/err" "Resuming: 1 of the plan's frequencies to compute, 3 kept"
contains "resume computes the missing one" "$work/out" '^ *800\.00 '
lacks "and not the others" "$work/out" '^ *100\.00 '
if [ "$(stat -c %y "${files[0]}")" = "$kept" ]; then pass; else fail "a kept result's file was written again"; fi
if cmp -s w.avo whole.avo; then pass; else fail "the resumed project differs from the whole run's"; diff w.avo whole.avo | head; fi
check "resume of a whole plan" 0 "$cli" run w.avo --resume
contains "says there is nothing to do" "$work/out" "Nothing to resume"

# --- Results that had not settled are named --------------------------------
# The default window (to 0.06 s) is 1.2 periods of 20 Hz; 400 Hz settles.
"$cli" new u.avo --sample >/dev/null
"$cli" set u.avo job.trace=False project.FreqMin=20 project.FreqMax=400 project.FreqStep=20 >/dev/null
check "a run with an unsettled frequency" 0 "$cli" run u.avo
contains "the table marks it" "$work/out" '^ *20\.00 .* not settled$'
lacks "and only it" "$work/out" '^ *400\.00 .* not settled$'
contains "the note after the run" "$work/err" '1 of 2 frequencies had not settled (below 400.0 Hz): use Broadband'
contains "the file keeps the measure" u.avo '<Settle>INF</Settle>'
check "info --json of it" 0 "$cli" info u.avo --json
if python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; assert [x["settled"] for x in r] == [False, True], r' "$work/out"; then pass; else fail "info --json settled"; fi
check "info of it" 0 "$cli" info u.avo
contains "info marks it" "$work/out" '^ *20\.00 .* not settled$'
contains "info's note" "$work/err" 'had not settled'
# A file of an older program has no measure: nothing is claimed either way.
sed -i 's|<Settle>[^<]*</Settle>||g' u.avo
check "info --json of an older file" 0 "$cli" info u.avo --json
if python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; assert [x["settled"] for x in r] == [None, None], r' "$work/out"; then pass; else fail "info --json without a measure"; fi

echo "cli numbers: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
