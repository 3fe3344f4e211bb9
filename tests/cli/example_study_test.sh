#!/usr/bin/env bash
# The shell example of a parameter study runs as shipped (on a short plan) and
# leaves one FRD per variant with a row per frequency.
# Usage: example_study_test.sh path/to/aurivo-cli path/to/box-depth-study.sh
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
AURIVO_CLI=$1 STUDY_SET="project.FreqMin=100 project.FreqMax=150 project.FreqStep=2 job.start=0.005 job.stop=0.01" \
    bash "$2" "$out" >"$out/log" 2>&1 || { cat "$out/log"; exit 1; }
for depth in 20 30 40; do
    rows=$(grep -vc '^\*' "$out/box-$depth.frd")
    if [ "$rows" -ne 2 ]; then
        echo "box-$depth.frd has $rows rows, expected 2"
        exit 1
    fi
done
# The variants differ: the box depth changes the response.
if cmp -s <(grep -v '^\*' "$out/box-20.frd") <(grep -v '^\*' "$out/box-40.frd"); then
    echo "the depths gave the same response"
    exit 1
fi
echo "3 variants, 2 frequencies each"
