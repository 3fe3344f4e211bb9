"""The Python module as scripts use it: values with the project window's
checks, runs with progress and Ctrl-C, results as NumPy arrays."""
import os
import signal
import tempfile
import unittest

import numpy as np

import aurivo


def short_plan(project, last=150.0, step=2.0):
    """A plan of a few frequencies on a short time window: seconds, not minutes."""
    project.update({"project.FreqMin": 100.0, "project.FreqMax": last,
                    "project.FreqStep": step, "job.start": 0.005, "job.stop": 0.01})


class Values(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "v.avo")
        self.project = aurivo.new(self.path, sample=True)

    def tearDown(self):
        self.folder.cleanup()

    def test_values_read_as_python_types_and_round_trip_through_the_file(self):
        p = self.project
        self.assertEqual(p.get("project.Xsize"), 70)
        self.assertIsInstance(p.driver.Fs, float)
        self.assertIsInstance(p.job.comp_phase, bool)
        self.assertEqual(p.mic, p.get("mic"))
        self.assertEqual(len(p.mic), 3)
        self.assertIn("Fs", dir(p.driver))
        self.assertEqual(set(p.values()), set(p.keys()))

        mms = p.driver.Mms
        p.driver.Fs = 40
        self.assertEqual(p.driver.Fs, 40.0)
        self.assertNotEqual(p.driver.Mms, mms)  # derived again, as Calculate does
        p.set("job.Eo", np.float32(5.66))  # NumPy scalars are numbers too
        p.project.Xsize = np.int64(72)
        p.mic = (12, 30, 25)
        p.job.trace = False
        self.assertEqual(p.get("faces"), 0.0)  # absorbing by default
        p.set("faces", (1, 1, 0.5, 0.5, 0, np.float32(0.25)))
        self.assertEqual(p.project.FaceYmin, 0.5)
        p.save()

        again = aurivo.open(self.path)
        self.assertEqual(again.values(), p.values())
        self.assertAlmostEqual(again.job.Eo, 5.66, places=5)
        self.assertEqual(again.mic, (12, 30, 25))
        self.assertEqual(again.get("faces"), (1.0, 1.0, 0.5, 0.5, 0.0, 0.25))

    def test_refused_values_change_nothing(self):
        p = self.project
        before = p.values()
        cases = [
            (aurivo.Error, "project.FreqStep", 0.5, "must be above 1"),
            (aurivo.Error, "project.Xsize", 5, "must be at least 10"),
            (aurivo.Error, "driver.Foo", 1, "Unknown key"),
            (aurivo.Error, "mic", (500, 1, 1), "outside the grid"),
            (aurivo.Error, "project.Xsize", 70.5, "not a whole number"),
            (aurivo.Error, "driver", "NOBODY NOTHING", "NOBODY NOTHING"),
            (TypeError, "job.Eo", [1.0], "a value is"),
            (aurivo.Error, "faces", 1.5, "from 0 (absorbing) to 1 (rigid)"),
            (TypeError, "faces", (1, 1, 1, 1, 1, "x"), "six numbers"),
        ]
        for error, key, value, text in cases:
            with self.subTest(key=key, value=value):
                with self.assertRaises(error) as caught:
                    p.set(key, value)
                self.assertIn(text, str(caught.exception))
                self.assertEqual(p.values(), before)
        with self.assertRaises(AttributeError):
            p.driver.Foo
        # All or none: the good value of a refused set is not kept either.
        with self.assertRaises(aurivo.Error):
            p.update({"job.Eo": 1.0, "project.FreqStep": 0.5})
        self.assertEqual(p.values(), before)

    def test_drivers_of_the_database(self):
        found = aurivo.drivers("audax")
        self.assertTrue(found)
        self.assertTrue(all("AUDAX" in d["name"].upper() for d in found))
        self.assertEqual(set(found[0]), {"name", "maker", "model", "Re", "Sd", "Fs", "Vas",
                                         "Qes", "Qms", "Le", "Qts"})
        chosen = found[0]
        p = aurivo.new(os.path.join(self.folder.name, "d.avo"), driver=chosen["name"])
        self.assertAlmostEqual(p.driver.Fs, chosen["Fs"], places=3)
        self.assertGreater(p.driver.Mms, 0)

    def test_new_refuses_what_it_cannot_make(self):
        with self.assertRaisesRegex(aurivo.Error, "exists"):
            aurivo.new(self.path)
        aurivo.new(self.path, force=True)
        with self.assertRaisesRegex(aurivo.Error, "end with .avo"):
            aurivo.new(os.path.join(self.folder.name, "x.txt"))
        with self.assertRaises(aurivo.Error):
            aurivo.new(os.path.join(self.folder.name, "b.avo"), box=(40, 29, 30, 14, 25),
                       baffle=(80, 41, 20, 60))
        with self.assertRaises(aurivo.Error):
            aurivo.open(os.path.join(self.folder.name, "missing.avo"))


class Runs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "r.avo")
        self.project = aurivo.new(self.path, sample=True)
        self.project.job.trace = False

    def tearDown(self):
        self.folder.cleanup()

    def test_run_gives_the_response_and_the_fields_and_saves_them(self):
        p = self.project
        short_plan(p)
        calls = []
        computed = p.run(progress=lambda f, percent, i, n: calls.append((f, percent, i, n)),
                         threads=2)
        self.assertEqual(computed, 2)
        self.assertEqual([c for c in calls if c[1] == 100], [(100.0, 100, 0, 2), (200.0, 100, 1, 2)])

        r = p.response()
        self.assertEqual(set(r), {"freq", "spl", "phase", "z", "z_phase"})
        np.testing.assert_array_equal(r["freq"], [100.0, 200.0])
        for name, values in r.items():
            self.assertEqual(values.dtype, np.float32, name)
            self.assertTrue(np.all(np.isfinite(values)), name)
        self.assertTrue(np.all(r["spl"] > 40))
        self.assertTrue(np.all(r["z"] > 0))

        for kind in ("spl", "phase", "pressure"):
            field = p.field(200.0, kind)
            self.assertEqual(field.shape, (35, 30, 25), kind)
        spl = p.field(100.0, "spl")
        x, y, z = p.mic
        self.assertAlmostEqual(float(spl[x // 2, y // 2, z // 2]), float(r["spl"][0]), places=4)

        # The directivity of the same fields: the sample's largest circle
        # (0.22 m), one FRD file per angle.
        polar = p.polar(step=30)
        self.assertAlmostEqual(polar["radius"], 0.22)
        np.testing.assert_array_equal(polar["angles_hor"], np.arange(-150, 181, 30))
        self.assertEqual(polar["spl_ver"].shape, (12, 2))
        self.assertTrue(np.all(polar["spl_hor"] > 40))
        files = p.export_polar(os.path.join(self.folder.name, "polar"), name="r", step=30)
        self.assertEqual(len(files), 24)
        self.assertTrue(any(f.endswith("r ver -30.frd") for f in files))
        with self.assertRaises(Exception):
            p.polar(step=0)
        self.assertTrue(np.all(np.abs(p.field(100.0, "phase")) <= 180))
        with self.assertRaisesRegex(aurivo.Error, "no result at 150"):
            p.field(150.0)
        with self.assertRaisesRegex(aurivo.Error, "Unknown field"):
            p.field(100.0, "velocity")

        again = aurivo.open(self.path)
        for name in r:
            np.testing.assert_array_equal(again.response()[name], r[name])
        np.testing.assert_array_equal(again.frequencies(), [100.0, 200.0])

    def test_a_stopped_run_keeps_and_saves_the_completed_frequencies(self):
        def interrupt(f, percent, index, count):
            if index == 1 and percent == 0:
                os.kill(os.getpid(), signal.SIGINT)

        class Refused(Exception):
            pass

        def refuse(f, percent, index, count):
            if index == 1 and percent == 0:
                raise Refused()

        for stop, raised in ((interrupt, KeyboardInterrupt), (refuse, Refused)):
            with self.subTest(raised=raised.__name__):
                p = aurivo.open(self.path)
                short_plan(p, last=200.0, step=1.5)  # 100, 150, 225 Hz
                with self.assertRaises(raised):
                    p.run(progress=stop)
                # Stopped during the second frequency: the first is kept, and the
                # second too when it completed before the solver saw the stop.
                kept = list(aurivo.open(self.path).frequencies())
                self.assertIn(kept, ([100.0], [100.0, 150.0]))

    def test_broadband_gives_the_plan_from_one_simulation(self):
        p = self.project
        p.update({"project.FreqMin": 100.0, "project.FreqMax": 300.0, "project.FreqStep": 1.5})
        per_frequency, broadband = p.estimate(broadband=False), p.estimate(broadband=True)
        self.assertLess(broadband["cell_updates"], per_frequency["cell_updates"])
        self.assertGreater(broadband["bytes"], per_frequency["bytes"])
        self.assertEqual(p.run(broadband=True), 4)
        self.assertFalse(p.job.broadband)  # the run's mode; the project keeps its switch
        r = p.response()
        np.testing.assert_allclose(r["freq"], [100.0, 150.0, 225.0, 337.5])
        self.assertTrue(np.all(np.isfinite(r["spl"])) and np.all(r["z"] > 0))
        self.assertEqual(p.field(225.0, "pressure").shape, (35, 30, 25))
        p.job.broadband = True
        p.save()
        self.assertTrue(aurivo.open(self.path).job.broadband)

    def test_refused_runs_keep_the_earlier_results(self):
        p = self.project
        short_plan(p)
        p.run()
        with self.assertRaises(ValueError):
            p.run(threads=0)
        p.set("job.Eo", 0.0)  # the solver refuses to drive with nothing
        with self.assertRaisesRegex(aurivo.Error, "no input voltage"):
            p.run()
        for project in (p, aurivo.open(self.path)):
            np.testing.assert_array_equal(project.frequencies(), [100.0, 200.0])
            self.assertEqual(len(project.response()["spl"]), 2)


class TrustworthyNumbers(unittest.TestCase):
    """What a script under a decimal-comma locale writes, datasheets that
    contradict themselves, grids too coarse for the plan, runs of a held
    project."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "n.avo")
        self.project = aurivo.new(self.path, sample=True)

    def tearDown(self):
        self.folder.cleanup()

    def test_a_decimal_comma_locale_changes_no_number_written(self):
        import locale
        try:
            locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
        except locale.Error:
            self.fail("the locale de_DE.UTF-8 is missing (scripts/install-deps makes it)")
        try:
            p = self.project
            short_plan(p)
            p.job.Eo = 2.5  # a float goes through the text the keys take
            self.assertEqual(p.job.Eo, 2.5)
            p.run()
            files = p.export_polar(os.path.join(self.folder.name, "polar"))
            with open(files[0]) as f:
                rows = [line.split() for line in f if not line.startswith("*")]
            self.assertEqual(len(rows), 2)
            for row in rows:
                self.assertEqual(len(row), 3)
                self.assertTrue(all("," not in value for value in row), row)
        finally:
            locale.setlocale(locale.LC_ALL, "C")

    def test_a_contradicting_datasheet_is_refused(self):
        p = self.project
        before = p.values()
        with self.assertRaisesRegex(aurivo.Error, "driver.Mms=0.02 where"):
            p.update({"driver.Sd": 0.0214, "driver.Fs": 38, "driver.Vas": 30,
                      "driver.Mms": 0.02})
        self.assertEqual(p.values(), before)
        p.update({"driver.Sd": 0.0214, "driver.Fs": 38, "driver.Vas": 30})
        self.assertAlmostEqual(p.driver.R, 8.25338, places=4)

    def test_resume_computes_only_what_is_missing(self):
        p = self.project
        short_plan(p)
        p.run()
        folder = os.path.join(self.folder.name, "n", "data")
        os.remove(os.path.join(folder, "200.000.3dz"))
        kept = os.stat(os.path.join(folder, "100.000.3dz")).st_mtime_ns
        again = aurivo.open(self.path)
        self.assertEqual(again.run(resume=True), 1)
        np.testing.assert_array_equal(again.frequencies(), [100.0, 200.0])
        self.assertEqual(os.stat(os.path.join(folder, "100.000.3dz")).st_mtime_ns, kept)
        self.assertEqual(again.run(resume=True), 0)

    def test_runs_from_another_thread_or_changes_during_a_run_are_refused(self):
        import threading
        p = self.project
        short_plan(p)
        p.run()  # Qt lives on this thread from here on
        outcome = []

        def elsewhere():
            try:
                p.run()
                outcome.append("ran")
            except aurivo.Error as e:
                outcome.append(str(e))

        worker = threading.Thread(target=elsewhere)
        worker.start()
        worker.join(60)
        self.assertFalse(worker.is_alive(), "run() on another thread hangs")
        self.assertIn("only on the thread that first used aurivo", outcome[0])

        changes = [lambda: p.set("project.Xsize", 80), lambda: p.driver.__setattr__("Fs", 30),
                   p.clear_results, p.save, p.run]
        refused = []

        def progress(frequency, percent, index, count):
            if percent == 0 and index < len(changes):
                try:
                    changes[index]()
                except aurivo.Error as e:
                    refused.append(str(e))

        p.update({"project.FreqMax": 1000.0, "project.FreqStep": 1.5})  # 100 ... 1139 Hz: 7
        self.assertEqual(p.run(progress=progress), 7)
        self.assertEqual(len(refused), 5, refused)
        self.assertTrue(all("The project is running" in text for text in refused), refused)
        self.assertEqual(len(aurivo.open(self.path).frequencies()), 7)

    def test_coarse_grids_and_held_projects(self):
        import fcntl
        p = self.project
        p.update({"project.GridSize": 0.1, "project.FreqMin": 1000.0,
                  "project.FreqMax": 1000.0, "job.start": 0.005, "job.stop": 0.01})
        with self.assertRaisesRegex(aurivo.Error, "3.4 cells per wavelength"):
            p.run()
        with self.assertWarnsRegex(RuntimeWarning, "3.4 cells per wavelength"):
            self.assertEqual(p.run(force=True), 1)
        with open(self.path + ".lock", "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            held.write("%d" % os.getpid())
            held.flush()
            with self.assertRaisesRegex(aurivo.Error, "in use by process %d" % os.getpid()):
                p.run(force=True)
        self.assertEqual(len(aurivo.open(self.path).frequencies()), 1)


if __name__ == "__main__":
    unittest.main()
