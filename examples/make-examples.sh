#!/usr/bin/env bash
# Regenerates the bundled example projects with aurivo-cli:
#   sample/sample.avo          the sample room (70 x 60 x 50 cells, woofer on a 29 x 29 baffle)
#   closed-box/closed-box.avo  the same driver in the front wall of a closed box
# Usage: examples/make-examples.sh path/to/aurivo-cli
set -euo pipefail
cli=${1:?usage: $0 path/to/aurivo-cli}
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$here/sample" "$here/closed-box"
mkdir -p "$here/sample" "$here/closed-box"
"$cli" new "$here/sample/sample.avo" --sample
# Box 40 cells high, 29 layers wide, 30 deep; driver layer 14, 25 cells above the
# bottom. A shorter window and a coarser plan keep it to about a minute.
"$cli" new "$here/closed-box/closed-box.avo" --box 40,29,30,14,25
sed -i -e 's|<FreqMin>[^<]*</FreqMin>|<FreqMin>40.00000</FreqMin>|' \
       -e 's|<FreqStep>[^<]*</FreqStep>|<FreqStep>1.50000</FreqStep>|' \
       -e 's|<stop>[^<]*</stop>|<stop>0.04000</stop>|' "$here/closed-box/closed-box.avo"
