#!/usr/bin/env python3
"""Broadband runs against the steady state of the per-frequency mode.

For every frequency of a project's plan: the broadband result, a
per-frequency run whose averaging window (default 0.30-0.40 s) starts after
the transients have died away, and the per-frequency run with the project's
own window. Prints a Markdown table; --plot draws the curves to a PNG;
--check fails unless, at every frequency, the microphone's SPL agrees within
0.5 dB and its phase within 5 degrees, the median SPL difference over the
whole half grid is under 0.5 dB, and |Z| agrees within 2 % away from the
impedance peak (within an octave of it the per-frequency impedance, summed
over the whole run with its transient, converges too slowly; --convergence
shows how it approaches the broadband value with longer runs).

    PYTHONPATH=build/dev/bin python3 scripts/broadband-validation.py examples/sample/sample.avo
"""
import argparse
import math
import os
import shutil
import sys
import tempfile

import numpy as np

import aurivo


def copy_project(source, folder, name):
    """The project file and its data folder under a new name."""
    target = os.path.join(folder, name + ".avo")
    shutil.copyfile(source, target)
    data = os.path.splitext(source)[0]
    if os.path.isdir(data):
        shutil.copytree(data, os.path.join(folder, name))
    project = aurivo.open(target)
    project.set("job.trace", False)
    return project


def wrap(degrees):
    return (degrees + 180.0) % 360.0 - 180.0


def run_single(project, freq, start, stop):
    project.update({"project.FreqMin": float(freq), "project.FreqMax": float(freq),
                    "job.start": start, "job.stop": stop})
    project.run(broadband=False)
    return project.response(), project.field(float(freq), "spl")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("project")
    parser.add_argument("--window", default="0.30,0.40", help="late window start,stop in s")
    parser.add_argument("--plot", help="PNG of the curves")
    parser.add_argument("--check", action="store_true", help="exit 1 outside the tolerances")
    parser.add_argument("--convergence", default="",
                        help="per-frequency run lengths in s (e.g. 0.5,1.0,1.5) for |Z| at "
                        "the frequencies near the impedance peak")
    args = parser.parse_args()
    start, stop = (float(v) for v in args.window.split(","))
    name = os.path.splitext(os.path.basename(args.project))[0]

    with tempfile.TemporaryDirectory() as folder:
        broadband = copy_project(args.project, folder, "broadband")
        broadband.run(broadband=True)
        bb = broadband.response()
        default = copy_project(args.project, folder, "default")
        default.run(broadband=False)
        dw = default.response()
        late = copy_project(args.project, folder, "late")

        peak = float(bb["freq"][int(np.argmax(bb["z"]))])
        rows, failures, late_z = [], [], []
        for n, freq in enumerate(bb["freq"]):
            lw, field = run_single(late, freq, start, stop)
            median = float(np.median(np.abs(broadband.field(float(freq), "spl") - field)))
            d_spl = float(bb["spl"][n] - lw["spl"][0])
            d_phase = float(wrap(bb["phase"][n] - lw["phase"][0]))
            z_ratio = float(bb["z"][n] / lw["z"][0])
            near_peak = peak / 2 <= freq <= peak * 2
            late_z.append(float(lw["z"][0]))
            rows.append((freq, bb["spl"][n], lw["spl"][0], dw["spl"][n], d_spl, d_phase, median,
                         bb["z"][n], lw["z"][0], dw["z"][n], z_ratio, near_peak))
            for ok, what in ((abs(d_spl) <= 0.5, f"SPL differs by {d_spl:.2f} dB"),
                             (abs(d_phase) <= 5, f"phase differs by {d_phase:.1f} deg"),
                             (median < 0.5, f"median SPL difference {median:.2f} dB"),
                             (near_peak or abs(z_ratio - 1) <= 0.02,
                              f"|Z| differs by {100 * (z_ratio - 1):.1f} %")):
                if not ok:
                    failures.append(f"{freq:.2f} Hz: {what}")

        print(f"### {name}: broadband against per-frequency runs\n")
        print(f"Late window {start:.2f}-{stop:.2f} s; own window "
              f"{default.job.start:.3f}-{default.job.stop:.3f} s; impedance peak {peak:.1f} Hz "
              "(|Z| within an octave of it marked *).\n")
        print("| Hz | SPL bb | SPL late | SPL own | dSPL | dPhase | median dSPL grid "
              "| \\|Z\\| bb | \\|Z\\| late | \\|Z\\| own | \\|Z\\| bb/late |")
        print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for r in rows:
            mark = "*" if r[11] else ""
            print(f"| {r[0]:.2f} | {r[1]:.2f} | {r[2]:.2f} | {r[3]:.2f} | {r[4]:+.2f} | "
                  f"{r[5]:+.1f} | {r[6]:.2f} | {r[7]:.2f} | {r[8]:.2f} | {r[9]:.2f} | "
                  f"{r[10]:.3f}{mark} |")

        if args.convergence:
            print(f"\n|Z| of per-frequency runs from 0 s to T near the peak, against broadband:\n")
            lengths = [float(v) for v in args.convergence.split(",")]
            print("| Hz | bb | " + " | ".join(f"T = {t:g} s" for t in lengths) + " |")
            print("|---:|---:|" + "---:|" * len(lengths))
            for n, freq in enumerate(bb["freq"]):
                if not peak / 2 <= freq <= peak * 2:
                    continue
                values = [run_single(late, freq, t - 0.05, t)[0]["z"][0] for t in lengths]
                print(f"| {freq:.2f} | {bb['z'][n]:.2f} | " +
                      " | ".join(f"{v:.2f}" for v in values) + " |")

        if args.plot:
            import matplotlib
            matplotlib.use("Agg")
            import matplotlib.pyplot as plt
            figure, (a, b) = plt.subplots(2, 1, sharex=True, figsize=(8, 7))
            a.semilogx(bb["freq"], bb["spl"], "o-", label="broadband")
            a.semilogx(bb["freq"], [r[2] for r in rows], "x--", label=f"per frequency, {start:g}-{stop:g} s")
            a.semilogx(bb["freq"], dw["spl"], ".:", label="per frequency, own window")
            a.set_ylabel("SPL at the microphone, dB")
            a.legend()
            a.grid(True, which="both", alpha=0.3)
            b.semilogx(bb["freq"], bb["z"], "o-", label="broadband")
            b.semilogx(bb["freq"], late_z, "x--", label=f"per frequency, 0-{stop:g} s")
            b.semilogx(bb["freq"], dw["z"], ".:", label="per frequency, own window")
            b.set_ylabel("|Z|, ohm")
            b.set_xlabel("Frequency, Hz")
            b.legend()
            b.grid(True, which="both", alpha=0.3)
            figure.suptitle(f"{name}: broadband against per-frequency runs")
            figure.savefig(args.plot, dpi=90)

    if args.check and failures:
        print("\nOutside the tolerances:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
