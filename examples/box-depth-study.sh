#!/usr/bin/env bash
# A small parameter study from the shell: one closed box at three depths, the
# same driver and plan, one FRD file of the microphone response per variant
# (ready for a crossover tool or a plot).
#   box-depth-study.sh [OUTPUT_FOLDER]
# aurivo-cli is taken from PATH, or from $AURIVO_CLI. Extra values for every
# variant may be given as KEY=VALUE words in $STUDY_SET (e.g. a shorter plan).
set -euo pipefail
cli=${AURIVO_CLI:-aurivo-cli}
out=${1:-box-depth-study}
mkdir -p "$out"
for depth in 20 30 40; do
    project="$out/box-$depth.avo"
    # 40 cells high, 29 wide, $depth deep; the driver in layer 14, 25 cells up.
    "$cli" new "$project" --box "40,29,$depth,14,25" --force
    # shellcheck disable=SC2086 # STUDY_SET is a list of words on purpose
    "$cli" set "$project" project.FreqMin=40 project.FreqMax=400 project.FreqStep=1.5 \
        ${STUDY_SET:-}
    "$cli" run "$project"
    "$cli" export "$project" --frd "$out/box-$depth.frd"
done
echo "Responses: $out/box-20.frd $out/box-30.frd $out/box-40.frd"
