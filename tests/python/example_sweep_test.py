"""The Python example of a box-volume sweep runs as shipped (on a short plan)
and draws its picture; exit 77 (skipped) without matplotlib."""
import os
import subprocess
import sys
import tempfile

try:
    import matplotlib  # noqa: F401
except ImportError:
    print("matplotlib is not installed: the example is skipped")
    sys.exit(77)

import aurivo

example = sys.argv[1]
with tempfile.TemporaryDirectory() as out:
    subprocess.run([sys.executable, example, out, "--plan", "100,150,2",
                    "--window", "0.005,0.01"], check=True)
    with open(os.path.join(out, "responses.png"), "rb") as picture:
        assert picture.read(8) == b"\x89PNG\r\n\x1a\n", "responses.png is not a PNG"
    for depth in (20, 30, 40):
        frequencies = aurivo.open(os.path.join(out, f"box-{depth}.avo")).frequencies()
        assert list(frequencies) == [100.0, 200.0], (depth, list(frequencies))
print("3 variants drawn")
