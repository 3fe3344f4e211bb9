#!/usr/bin/env python3
"""A box-volume study from Python: one closed box at three depths (three
volumes), the same driver and plan; the microphone responses and the
driver's impedance of all variants plotted to one PNG.

    PYTHONPATH=build/dev/bin python3 examples/python/box_volume_sweep.py [OUTPUT_FOLDER]

Each variant is a project of its own in OUTPUT_FOLDER (box-20.avo, ...),
so any of them can be opened in the program afterwards.
"""
import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")  # drawn off screen, straight to the file
import matplotlib.pyplot as plt  # noqa: E402

import aurivo  # noqa: E402


def numbers(text, kind=float):
    return [kind(v) for v in text.split(",")]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", nargs="?", default="box-volume-sweep", help="output folder")
    parser.add_argument("--depths", default="20,30,40", help="box depths in cells")
    parser.add_argument("--plan", default="40,400,1.5",
                        help="first and last frequency in Hz, and the step factor")
    parser.add_argument("--window", help="start,stop of the averaging window in s "
                        "(default: the sample's job)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    first, last, step = numbers(args.plan)

    figure, (spl_axes, z_axes) = plt.subplots(2, 1, sharex=True, figsize=(8, 7))
    for depth in numbers(args.depths, int):
        # 40 cells high, 29 layers wide, `depth` deep; the driver in layer 14, 25 cells up.
        project = aurivo.new(os.path.join(args.out, f"box-{depth}.avo"),
                             box=(40, 29, depth, 14, 25), force=True)
        values = {"project.FreqMin": first, "project.FreqMax": last, "project.FreqStep": step,
                  "job.trace": False}
        if args.window:
            values["job.start"], values["job.stop"] = numbers(args.window)
        project.update(values)
        cell_litres = (project.project.GridSize * 10) ** 3
        litres = 40 * 29 * depth * cell_litres

        def progress(freq, percent, index, count):
            print(f"\rdepth {depth}: {freq:8.2f} Hz {percent:3d} %  {index + 1}/{count}",
                  end="", file=sys.stderr, flush=True)

        project.run(progress=progress)
        print(file=sys.stderr)
        r = project.response()
        label = f"depth {depth} cells ({litres:.0f} l outside)"
        spl_axes.semilogx(r["freq"], r["spl"], label=label)
        z_axes.semilogx(r["freq"], r["z"], label=label)

    spl_axes.set_ylabel("SPL at the microphone, dB")
    spl_axes.legend()
    spl_axes.grid(True, which="both", alpha=0.3)
    z_axes.set_ylabel("|Z|, ohm")
    z_axes.set_xlabel("Frequency, Hz")
    z_axes.grid(True, which="both", alpha=0.3)
    figure.suptitle("Closed box at three volumes")
    picture = os.path.join(args.out, "responses.png")
    figure.savefig(picture, dpi=100)
    print(f"Responses: {picture}")


if __name__ == "__main__":
    main()
