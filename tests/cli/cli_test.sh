#!/usr/bin/env bash
# aurivo-cli end to end: exit codes, messages, a short run, exports, the
# enclosure round trip, damaged files and Ctrl-C.
# Usage: cli_test.sh path/to/aurivo-cli
set -u
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$here/check_lib.sh"

# A short plan: two frequencies (100 and 200 Hz) over 10 ms of simulated time.
shorten() {
    sed -i -e 's|<FreqMin>[^<]*</FreqMin>|<FreqMin>100.00000</FreqMin>|' \
           -e 's|<FreqMax>[^<]*</FreqMax>|<FreqMax>150.00000</FreqMax>|' \
           -e 's|<FreqStep>[^<]*</FreqStep>|<FreqStep>2.00000</FreqStep>|' \
           -e 's|<start>[^<]*</start>|<start>0.00500</start>|' \
           -e 's|<stop>[^<]*</stop>|<stop>0.01000</stop>|' "$1"
}

check "no command" 2 "$cli"
check "unknown command" 2 "$cli" frobnicate
contains "unknown command message" "$work/err" 'unknown command "frobnicate"'
for cmd in new run info export enclosure demo get set drivers; do
    check "$cmd --help" 0 "$cli" "$cmd" --help
done
check "new without a file" 2 "$cli" new
check "new with a bad box" 2 "$cli" new b.avo --box 1,2,x
# Generated enclosures whose driver lies outside them, and an enclosure beside
# the sample's own baffle, are refused and leave no file.
for args in "--box 40,29,30,99,99" "--box 40,29,30,-5,-5" "--baffle 80,41,41,60" "--sample --box 40,29,30,14,25"; do
    check "new $args" 1 "$cli" new bad.avo $args
    [ -e bad.avo ] || [ -e bad ] && { echo "FAIL new $args left files"; failures=$((failures + 1)); }
done
contains "names the allowed layers" "$work/err" "not both"

check "new sample" 0 "$cli" new s.avo --sample
contains "new sample says where the driver is" "$work/out" "driver at (46, 30, 25)"
check "new over an existing project" 1 "$cli" new s.avo --sample
shorten s.avo
check "run with a bad thread count" 2 "$cli" run s.avo --threads 0
check "run" 0 "$cli" run s.avo --threads 2
contains "run prints the second frequency" "$work/out" "200.00"
contains "run saves" "$work/out" "2 frequencies in"
check "info" 0 "$cli" info s.avo
contains "info lists the results" "$work/out" "Results      2"
check "export" 0 "$cli" export s.avo --frd s.frd --zma s.zma
contains "FRD header" s.frd '^\* '
contains "ZMA rows" s.zma '^200.0000 '
if [ "$(grep -vc '^\*' s.frd)" -ne 2 ]; then echo "FAIL frd rows"; failures=$((failures + 1)); fi
check "export without a target" 2 "$cli" export s.avo
# An export never replaces the project's own files, another output of the same
# command, or a device or pipe.
before=$(cat s.avo s/*.bmp s/data/* | md5sum)
check "export over the project" 2 "$cli" export s.avo --frd s.avo
contains "names the project file" "$work/err" "is the project file"
check "export over a result" 2 "$cli" export s.avo --csv s/data/100.000.3dz
contains "names the result file" "$work/err" "is a result file of the project"
check "export over a layer" 2 "$cli" export s.avo --zma "$(ls s/*.bmp | head -1)"
contains "names the layer" "$work/err" "is a layer bitmap of the project"
check "two outputs in one file" 2 "$cli" export s.avo --frd x.txt --zma ./x.txt
contains "names both" "$work/err" "--zma and --frd name the same file"
[ -e x.txt ] && { echo "FAIL a refused export wrote"; failures=$((failures + 1)); }
mkfifo pipe
check "export over a pipe" 1 "$cli" export s.avo --frd pipe
contains "says it is no regular file" "$work/err" "Not a regular file"
[ -p pipe ] && passes=$((passes + 1)) || { echo "FAIL the pipe was replaced"; failures=$((failures + 1)); }
if [ "$(cat s.avo s/*.bmp s/data/* | md5sum)" = "$before" ]; then passes=$((passes + 1)); else echo "FAIL a refused export changed the project"; failures=$((failures + 1)); fi

check "enclosure export" 0 "$cli" enclosure export s.avo s.e3z
check "second project" 0 "$cli" new t.avo
check "enclosure import" 0 "$cli" enclosure import t.avo s.e3z
contains "import took the layers" "$work/out" "Imported 3 layer(s)"
check "info after import" 0 "$cli" info t.avo
contains "imported project has its layers" "$work/out" "Enclosure    3 layer(s)"

# Enclosure from a model: an STL of a box's wall volume (in mm) gives the
# layers and bitmaps the Box generator makes for the same sizes.
box_stl() { # box_stl FILE OPEN(0|1): the outer box 300 x 250 x 400 and its cavity
    awk -v open="$2" 'function quad(a, b, c, d) { tri(a, b, c); tri(a, c, d) }
    function tri(a, b, c) { printf "facet normal 0 0 0\nouter loop\nvertex %s\nvertex %s\nvertex %s\nendloop\nendfacet\n", a, b, c }
    function box(x0, y0, z0, x1, y1, z1, inward, faces,  p, i) {
        for (i = 0; i < 8; i++) p[i] = ((i % 2) ? x1 : x0) " " ((int(i / 2) % 2) ? y1 : y0) " " ((int(i / 4)) ? z1 : z0)
        if (inward) { quad(p[0], p[2], p[6], p[4]); quad(p[1], p[5], p[7], p[3]); quad(p[0], p[4], p[5], p[1])
                  quad(p[2], p[3], p[7], p[6]); quad(p[0], p[1], p[3], p[2]); quad(p[4], p[6], p[7], p[5]) }
        else { quad(p[0], p[4], p[6], p[2]); quad(p[1], p[3], p[7], p[5]); quad(p[0], p[1], p[5], p[4])
               quad(p[2], p[6], p[7], p[3]); quad(p[0], p[2], p[3], p[1]); if (faces > 5) quad(p[4], p[5], p[7], p[6]) } }
    BEGIN { print "solid box"; box(0, 0, 0, 300, 250, 400, 0, open ? 5 : 6)
            if (!open) box(10, 10, 10, 290, 240, 390, 1, 6); print "endsolid box" }' >"$1"
}
box_stl box.stl 0
box_stl open.stl 1
check "new box" 0 "$cli" new gen.avo --box 40,30,25,15,31
check "new box to voxelize into" 0 "$cli" new vox.avo --box 40,30,25,15,31
check "enclosure voxelize" 0 "$cli" enclosure voxelize vox.avo box.stl --driver 155,0,305 --scale 0.001
contains "voxelize says where the marker is" "$work/out" "5 layer(s) of 25 x 40 cells (3 bitmap(s)); the driver marker is at column 0, layer 15, row 9"
counts() { sed -n 's|.*<count>\([^<]*\)</count>.*|\1|p' "$1" | tr '\n' ' '; }
images() { sed -n 's|.*<image>\([^<]*\)</image>.*|\1|p' "$1"; }
if [ "$(counts gen.avo)" = "$(counts vox.avo)" ] &&
   paste <(images gen.avo) <(images vox.avo) | while read -r g v; do cmp -s "gen/$g" "vox/$v" || exit 1; done; then
    passes=$((passes + 1))
else echo "FAIL voxelized box differs from the generated one"; failures=$((failures + 1)); fi
grep -A3 '<driver>' gen.avo | tail -3 >gen.marker
grep -A3 '<driver>' vox.avo | tail -3 >vox.marker
if cmp -s gen.marker vox.marker; then passes=$((passes + 1)); else echo "FAIL voxelized marker"; failures=$((failures + 1)); fi
before=$(md5sum vox.avo)
check "voxelize an open model" 1 "$cli" enclosure voxelize vox.avo open.stl --driver 155,0,305 --scale 0.001
contains "open model message" "$work/err" "The model is not closed: 4 of its edges do not join exactly two faces. Give a wall thickness"
check "voxelize an open model as a shell" 0 "$cli" enclosure voxelize vox.avo open.stl --driver 155,0,305 --scale 0.001 --thickness 1
before=$(md5sum vox.avo)
check "voxelize a model larger than the grid" 1 "$cli" enclosure voxelize vox.avo box.stl --driver 155,0,305 --scale 0.01
contains "larger than the grid message" "$work/err" "The model is 300 x 250 x 400 cells (x, y, z) at a cell size of 0.01 m: larger than the project's grid"
check "voxelize with the driver in the air" 1 "$cli" enclosure voxelize vox.avo box.stl --driver 155,100,305 --scale 0.001
contains "driver outside message" "$work/err" "The driver point (155, 100, 305) lies outside the model's wall"
check "voxelize without --driver" 2 "$cli" enclosure voxelize vox.avo box.stl
check "voxelize with a bad thickness" 2 "$cli" enclosure voxelize vox.avo box.stl --driver 1,2,3 --thickness 0
check "voxelize an unknown format" 1 "$cli" enclosure voxelize vox.avo s.e3z --driver 1,2,3
if [ "$(md5sum vox.avo)" != "$before" ]; then echo "FAIL a refused voxelize changed the project"; failures=$((failures + 1)); else passes=$((passes + 1)); fi

# Values from the command line: get, set (all or nothing; the derived driver
# values follow the Thiele-Small ones), JSON and CSV for scripts.
check "get one value" 0 "$cli" get s.avo driver.Fs
if [ "$(cat "$work/out")" != "23.00000" ]; then echo "FAIL get driver.Fs: $(cat "$work/out")"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
check "get every value" 0 "$cli" get s.avo
contains "get lists the microphone" "$work/out" "^mic=10,30,25$"
cp s.avo v.avo && cp -r s v
mms=$("$cli" get v.avo driver.Mms)
check "set values" 0 "$cli" set v.avo driver.Fs=40 job.Eo=5.66 mic=12,30,25
contains "set derives the driver" "$work/out" "derived Mms, Cms, Rms, BL and R"
check "get after set" 0 "$cli" get v.avo driver.Fs job.Eo mic
if [ "$(tr '\n' ' ' <"$work/out")" != "40.00000 5.66000 12,30,25 " ]; then echo "FAIL set values read back: $(cat "$work/out")"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
if [ "$("$cli" get v.avo driver.Mms)" = "$mms" ]; then echo "FAIL Mms not recomputed"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
before=$(md5sum v.avo)
check "set with one bad value" 1 "$cli" set v.avo job.Eo=1 project.FreqStep=0.5
contains "set names the bad value" "$work/err" 'project.FreqStep = "0.5": must be above 1'
check "set of the grid with results" 1 "$cli" set v.avo project.Xsize=80
contains "set keeps the grid of results" "$work/err" "clear-results"
check "set of an unknown key" 1 "$cli" set v.avo driver.Foo=1
if [ "$(md5sum v.avo)" != "$before" ]; then echo "FAIL refused set changed the project"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
# Walls of the room: --faces on new, the faces keys on get and set, and a run
# with rigid faces that differs from the absorbing one.
check "new with a face value out of range" 2 "$cli" new w.avo --faces 1,1,0.5,0.5,0,2
contains "new names the bad face" "$work/err" "from 0 (absorbing) to 1 (rigid)"
check "new with faces" 0 "$cli" new w.avo --sample --faces 1,1,0.5,0.5,0,0.25
check "get the faces" 0 "$cli" get w.avo faces project.FaceYmin
if [ "$(tr '\n' ' ' <"$work/out")" != "1.00000,1.00000,0.50000,0.50000,0.00000,0.25000 0.50000 " ]; then echo "FAIL faces read back: $(cat "$work/out")"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
check "set all faces rigid" 0 "$cli" set w.avo faces=1
contains "the file has the faces" w.avo "<FaceZmax>1.00000</FaceZmax>"
check "set one face" 0 "$cli" set w.avo project.FaceXmin=0
check "get after setting a face" 0 "$cli" get w.avo faces
contains "one face changed" "$work/out" "^0.00000,1.00000,1.00000,1.00000,1.00000,1.00000$"
shorten w.avo
check "run with walls" 0 "$cli" run w.avo --threads 2
check "export of the run with walls" 0 "$cli" export w.avo --csv w.csv
if cmp -s <(tail -n +2 w.csv) <("$cli" export s.avo --csv - 2>/dev/null | tail -n +2); then echo "FAIL walls changed nothing"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
# Drivers of the database by name.
check "drivers" 0 "$cli" drivers hm170
contains "drivers lists a model" "$work/out" "^AUDAX HM170C0 "
check "drivers without a match" 1 "$cli" drivers no-such-driver
check "new with a database driver" 0 "$cli" new d.avo --driver "audax hm170c0"
check "its resonance" 0 "$cli" get d.avo driver.Fs driver.Vas
if [ "$(tr '\n' ' ' <"$work/out")" != "42.00000 30.60000 " ]; then echo "FAIL database driver values: $(cat "$work/out")"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
check "set an unknown driver" 1 "$cli" set d.avo "driver=AUDAX HM17"
contains "close names are offered" "$work/err" 'did you mean "AUDAX HM170C0"'
check "set a database driver" 0 "$cli" set d.avo "driver=AUDAX AT170M0"
contains "the driver's values are derived" "$work/out" "derived Mms"
check "info --json" 0 "$cli" info s.avo --json
if python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["results"]) == 2 and d["values"]["mic"] == [10, 30, 25] and d["values"]["driver.Fs"] == 23' "$work/out"; then passes=$((passes + 1)); else echo "FAIL info --json"; failures=$((failures + 1)); fi
check "export --csv" 0 "$cli" export s.avo --csv s.csv
contains "csv header" s.csv "^freq,spl,phase,z,z_phase$"
if [ "$(wc -l <s.csv)" -ne 3 ]; then echo "FAIL csv rows"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
# Directivity as a polar set (one FRD file per angle), excursion, group delay.
check "export --polar" 0 "$cli" export s.avo --polar pol --polar-step 30 --excursion s.exc --group-delay s.gd
contains "polar export says what it wrote" "$work/out" "Wrote 24 polar files (radius 0.220 m, 2 frequencies)"
for f in "s hor 0.frd" "s hor 180.frd" "s hor -150.frd" "s ver 30.frd" "s ver -90.frd"; do
    if [ "$(grep -vc '^\*' "pol/$f" 2>/dev/null)" != 2 ]; then echo "FAIL polar file '$f'"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
done
if [ "$(ls pol | wc -l)" -ne 24 ]; then echo "FAIL polar file count: $(ls pol | wc -l)"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
contains "excursion rows" s.exc '^200.0000 0\.0'
contains "group delay says what it holds" s.gd "Time of flight"
check "export --polar with a radius beyond the grid" 0 "$cli" export s.avo --polar pol2 --polar-radius 0.4 --polar-name big
contains "the points outside are named" "$work/err" "outside the grid and are left out"
check "export --polar with a bad step" 2 "$cli" export s.avo --polar pol3 --polar-step x
check "export --polar with a step of 0" 1 "$cli" export s.avo --polar pol3 --polar-step 0
for step in 1e-9 0.4 91; do
    check "export --polar with a step of $step" 1 "$cli" export s.avo --polar pol3 --polar-step "$step"
    contains "names the steps allowed" "$work/err" "from 0.5 to 90 degrees"
done
[ -e pol3 ] && { echo "FAIL a refused polar export wrote"; failures=$((failures + 1)); }
check "export --polar with a centre off the grid" 1 "$cli" export s.avo --polar pol3 --polar-centre 500,0,0
if [ -e pol3 ]; then echo "FAIL refused polar export made its folder"; failures=$((failures + 1)); else passes=$((passes + 1)); fi

# A full disk. Preferred: a small tmpfs, filled up, in a private mount
# namespace (needs user namespaces); else a file size limit of 0 with SIGXFSZ
# ignored, so every write fails with "File too large". The command runs on a
# copy of "$work/full" and its folder is compared with the original after.
if unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs "$1"' sh "$work" 2>/dev/null; then
    reason="No space left on device"
else
    reason="File too large"
fi
on_full_disk() { # on_full_disk NAME EXPECTED_CODE COMMAND...
    local name=$1 expected=$2
    shift 2
    rm -rf "$work/after" "$work/after.tar"
    if [ "$reason" = "No space left on device" ]; then
        tar -C "$work/full" -cf "$work/full.tar" .
        mkdir "$work/after"
        # shellcheck disable=SC2016
        check "$name" "$expected" unshare -rm bash -c '
            dir=$1; shift
            mount -t tmpfs -o size=4m tmpfs "$dir" && tar -C "$dir" -xf "$dir/../full.tar" &&
            cd "$dir" && { cat /dev/zero >filler 2>/dev/null; true; } || exit 99
            "$@"; code=$?
            rm -f filler
            tar -C "$dir" -cf "$dir/../after.tar" . || exit 99
            exit $code' bash "$work/after" "$@"
        tar -C "$work/after" -xf "$work/after.tar"
    else
        cp -a "$work/full" "$work/after"
        # Output and messages pass through pipes to processes without the
        # limit: they land in files, which the limit would refuse as well.
        # shellcheck disable=SC2016
        check "$name" "$expected" bash -c '
            cd "$1" && shift || exit 99
            { (trap "" XFSZ && ulimit -f 0 && exec "$@") 2>&1 >&3 3>&- | cat >&2
              exit "${PIPESTATUS[0]}"; } 3>&1 | cat
            exit "${PIPESTATUS[0]}"' bash "$work/after" "$@"
    fi
    if ! diff -r "$work/full" "$work/after" >"$work/diff" 2>&1; then
        echo "FAIL $name: files changed on a full disk"
        sed 's/^/  | /' "$work/diff" | head -20
        failures=$((failures + 1))
    else passes=$((passes + 1)); fi
    contains "$name gives the reason" "$work/err" "$reason"
}
rm -rf full && mkdir full && cp -a s.avo s s.frd s.e3z t.avo t full/
on_full_disk "project save on a full disk" 1 "$cli" new t.avo --force
on_full_disk "export on a full disk" 1 "$cli" export s.avo --frd s.frd --zma new.zma
on_full_disk "enclosure import on a full disk" 1 "$cli" enclosure import t.avo s.e3z
if grep -q Imported "$work/out"; then echo "FAIL import claims success"; failures=$((failures + 1)); fi
on_full_disk "enclosure export on a full disk" 1 "$cli" enclosure export s.avo s.e3z
on_full_disk "run on a full disk" 1 "$cli" run s.avo --threads 2
on_full_disk "new box on a full disk" 1 "$cli" new b.avo --box 40,29,30,14,25
on_full_disk "new baffle on a full disk" 1 "$cli" new b.avo --baffle 80,41,20,60

# Damaged input: clear messages and exit 1, nothing written.
head -c 40 s.e3z >short.e3z
check "import of a truncated enclosure file" 1 "$cli" enclosure import t.avo short.e3z
printf 'not xml at all' >bad.avo
check "info of a damaged project" 1 "$cli" info bad.avo
contains "damaged project message" "$work/err" "aurivo-cli: info:"
check "run of a missing project" 1 "$cli" run missing.avo
# A job the solver refuses changes no file: the earlier results stay.
cp s.avo refused.avo && cp -r s refused 2>/dev/null
sed -i -e 's|<Eo>[^<]*</Eo>|<Eo>0.00000</Eo>|' refused.avo
before=$(md5sum refused.avo)
check "run the solver refuses" 1 "$cli" run refused.avo
contains "refusal names the value" "$work/err" "no input voltage"
contains "refusal keeps the file" "$work/err" "unchanged"
if [ "$(md5sum refused.avo)" != "$before" ]; then echo "FAIL refused run rewrote the project"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
check "results kept after a refused run" 0 "$cli" info refused.avo
contains "refused run kept the results" "$work/out" "Results      2"
cp s.avo huge.avo
sed -i -e 's|<Xsize>[^<]*</Xsize>|<Xsize>100000</Xsize>|' -e 's|<Ysize>[^<]*</Ysize>|<Ysize>100000</Ysize>|' huge.avo
check "run of a project with an impossible grid" 1 "$cli" run huge.avo
contains "impossible grid message" "$work/err" "is not possible"

# Parts that cannot be read are reported and kept: a result file of another
# run (same frequency, twice the voltage) and a missing layer bitmap.
cp s.avo mixed.avo && cp -r s mixed && cp s.avo other.avo && cp -r s other
sed -i -e 's|<Eo>[^<]*</Eo>|<Eo>5.66000</Eo>|' other.avo
check "run with another voltage" 0 "$cli" run other.avo --threads 2
cp other/data/200.000.3dz mixed/data/200.000.3dz
check "info with a result of another run" 1 "$cli" info mixed.avo
contains "the foreign result is named" "$work/err" "warning: Result of 200.000 Hz not loaded"
contains "the others are listed" "$work/out" "Results      1"
check "info --ignore-damaged" 0 "$cli" info mixed.avo --ignore-damaged
check "export with a damaged result" 1 "$cli" export mixed.avo --frd m.frd
contains "export says how to go on" "$work/err" "ignore-damaged"
if [ -e m.frd ]; then echo "FAIL export wrote despite damage"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
check "export --ignore-damaged" 0 "$cli" export mixed.avo --frd m.frd --ignore-damaged
if [ "$(grep -vc '^\*' m.frd)" -ne 1 ]; then echo "FAIL export --ignore-damaged rows"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
layer=$(sed -n 's|.*<image>\([^<]*\)</image>.*|\1|p' mixed.avo | head -1)
rm "mixed/$layer"
before=$(md5sum mixed.avo)
check "run with a missing layer bitmap" 1 "$cli" run mixed.avo
contains "the missing bitmap is named" "$work/err" "The enclosure is incomplete: layer 1 has no bitmap"
if [ "$(md5sum mixed.avo)" != "$before" ]; then echo "FAIL refused run rewrote the project"; failures=$((failures + 1)); else passes=$((passes + 1)); fi
check "info names the missing bitmap" 1 "$cli" info mixed.avo
contains "info warns of the layer" "$work/err" "warning: Enclosure layer 1 has no bitmap"
# A command that saves the project keeps what it could not read.
check "set in a damaged project" 0 "$cli" set mixed.avo job.Eo=2.5
# Results computed with one enclosure do not stay beside another.
check "enclosure import over results" 1 "$cli" enclosure import mixed.avo s.e3z
contains "names the results" "$work/err" "has results computed with its present enclosure"
check "set of the cell size over results" 1 "$cli" set mixed.avo project.GridSize=0.02
check "set of the symmetry over results" 1 "$cli" set mixed.avo project.Symmetry=True
if [ "$(grep -c '<Freq>' mixed.avo)" -ne 2 ]; then echo "FAIL the save dropped an unreadable result"; failures=$((failures + 1)); else passes=$((passes + 1)); fi

# A driver written by hand beyond any range gives an impedance that is no
# number: an error, and nothing stored as computed.
"$cli" new inf.avo --sample >/dev/null && shorten inf.avo
sed -i 's|<Le>[^<]*</Le>|<Le>3e38</Le>|' inf.avo
before=$(md5sum inf.avo)
check "run of an impedance that is no number" 1 "$cli" run inf.avo
contains "names the impedance" "$work/err" "impedance is not a finite number"
if [ "$(md5sum inf.avo)" = "$before" ]; then passes=$((passes + 1)); else echo "FAIL a non-finite result was saved"; failures=$((failures + 1)); fi

# A broadband run the solver refuses says why, and nothing of a time cap.
"$cli" new bb.avo --sample >/dev/null && shorten bb.avo
"$cli" set bb.avo job.Eo=0 >/dev/null
check "refused broadband run" 1 "$cli" run bb.avo --broadband
contains "names the refusal" "$work/err" "no input voltage"
if grep -q "time cap" "$work/out" "$work/err"; then echo "FAIL a refused broadband run spoke of a time cap"; failures=$((failures + 1)); else passes=$((passes + 1)); fi

# Output lines that match: waits up to two minutes for them to appear.
wait_for() { # wait_for FILE TEXT
    for _ in $(seq 1200); do grep -q -- "$2" "$1" && return 0; sleep 0.1; done
    return 1
}

# Ctrl-C before the first result of a run over earlier results: nothing is
# computed, and the project keeps what it had.
"$cli" new stop.avo --sample >/dev/null && shorten stop.avo
"$cli" run stop.avo --threads 1 >/dev/null 2>&1
"$cli" set stop.avo job.stop=0.3 >/dev/null # a first frequency of a second or more
before=$(md5sum stop.avo)
"$cli" run stop.avo --threads 1 >"$work/out" 2>"$work/err" &
pid=$!
wait_for "$work/out" "Freq, Hz" || echo "FAIL the run never started"
kill -INT "$pid"
wait "$pid"
code=$?
[ "$code" -eq 130 ] && passes=$((passes + 1)) || { echo "FAIL early ctrl-c: exit $code"; failures=$((failures + 1)); }
contains "early ctrl-c says nothing was computed" "$work/err" "nothing computed; stop.avo is unchanged"
if [ "$(md5sum stop.avo)" = "$before" ]; then passes=$((passes + 1)); else echo "FAIL an early ctrl-c changed the project"; failures=$((failures + 1)); fi

# Ctrl-C: the run stops after the current progress step, saves and exits 130.
check "new long" 0 "$cli" new long.avo --sample
"$cli" run long.avo --threads 1 >"$work/out" 2>"$work/err" &
pid=$!
# Once a first frequency is in (a sanitizer build takes half a minute for it).
wait_for "$work/out" "^ *20\.00 " || echo "FAIL no first frequency"
kill -INT "$pid"
wait "$pid"
code=$?
if [ "$code" -ne 130 ]; then
    echo "FAIL ctrl-c: exit $code, expected 130"
    sed 's/^/  | /' "$work/out" "$work/err" | head -20
    failures=$((failures + 1))
else passes=$((passes + 1)); fi
contains "ctrl-c saves" "$work/out" "saved (interrupted)"
check "info after ctrl-c" 0 "$cli" info long.avo

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
