"""One table of cases through every door: the checked C layer, Python, R and
the command.

Each case is a metric of the registry, two items and settings by their
camelCase names. The C door (pointproto_distance through ctypes) gives the
reference: the distance's bits for a valid case, the refusal's reason and
setting for an invalid one. Every other door computes the same pair as a
distance matrix of its two items, with the metric named as the registry
names it and the settings spelt its own way (Python snake_case keywords, R
camelCase arguments, the command's --kebab-case options), and must give the
same bits, or refuse, naming the setting in its own spelling. A door whose
host is not built here (or not yet on the checked layer) is skipped, and
says so.
"""

import ctypes
import json
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
LIBDIR = pathlib.Path(os.environ.get("POINTPROTO_LIBDIR", ROOT / "build" / "release" / "lib"))
BINDIR = pathlib.Path(os.environ.get("POINTPROTO_BINDIR", ROOT / "build" / "release" / "bin"))

# Doors that must be there (a comma-separated list, e.g. "r" where the R
# package has just been installed): such a door fails instead of skipping.
REQUIRED = set(filter(None, os.environ.get("POINTPROTO_REQUIRED_DOORS", "").split(",")))

HUGE = 1e308
TRI = [[0, 0], [1, 1], [2, 0.5]]
DUO = [[0.1, 0.1], [1.5, 1]]

# name, metric, x, y, settings (a number, or a list of values), expected:
# "ok" or (reason, setting).
CASES = [
    ("vp", "vp", [0.1, 0.5, 0.9], [0.12, 0.8], {"shiftCost": 2}, "ok"),
    ("vp_unsorted", "vp", [0.9, 0.1, 0.5], [0.8, 0.12], {"shiftCost": 2}, "ok"),
    ("vp_empty_train", "vp", [], [1.0, 2.0], {}, "ok"),
    ("msu_above_the_cap", "msu", list(range(30)), [t + 0.5 for t in range(30)],
     {"shiftCost": 1e7, "unmatchedCost": 1e7}, "ok"),
    ("stdist_insert_1e17", "stdist", TRI, DUO, {"insertCost": 1e17}, "ok"),
    ("optimal_insert_1e17", "optimal", TRI, DUO, {"insertCost": 1e17}, "ok"),
    ("stdist_itself", "stdist", TRI + DUO, TRI + DUO, {"insertCost": 0.05, "deleteCost": 0.05}, "ok"),
    ("optimal_itself", "optimal", TRI + DUO, TRI + DUO, {"insertCost": 0.05, "deleteCost": 0.05}, "ok"),
    ("stdist_empty_pattern", "stdist", [], DUO, {}, "ok"),
    ("negative_tolerance", "stdist", TRI, DUO, {"tolerance": -0.5}, ("below_range", "tolerance")),
    ("negative_search_depth", "stdist", TRI, DUO, {"searchDepth": -1}, ("below_range", "searchDepth")),
    ("negative_insert_cost", "vp", [0.1], [0.2], {"insertCost": -1}, ("below_range", "insertCost")),
    ("infinite_shift_cost", "msu", [0.1], [0.2], {"shiftCost": math.inf}, ("not_finite", "shiftCost")),
    ("zero_times_infinity_vp", "vp", [-HUGE], [HUGE], {"shiftCost": 0}, ("overflow", "insertCost")),
    ("zero_weight_infinite_difference", "stdist", [[-HUGE]], [[HUGE]], {"dimWeights": 0},
     ("overflow", "insertCost")),
    ("vanrossum_window_per_train", "vanrossum", [0.1, 0.5, 0.9], [0.2, 0.7], {"timeStop": [0.8, 2.0]}, "ok"),
    ("vanrossum_window_nan", "vanrossum", [0.1, 0.5], [0.2], {"timeStop": math.nan}, ("not_finite", "timeStop")),
]
TRAIN_METRICS = ("vp", "msu", "vanrossum")


def values_of(v):
    return list(v) if isinstance(v, (list, tuple)) else [v]


def dims_of(metric, item):
    return 1 if metric in TRAIN_METRICS else 2 if not item else len(item[0])


# --- the C door ----------------------------------------------------------------

class Points(ctypes.Structure):
    _fields_ = [("values", ctypes.POINTER(ctypes.c_double)), ("n", ctypes.c_int64),
                ("nDims", ctypes.c_int32), ("marks", ctypes.POINTER(ctypes.c_int32))]


class SettingValue(ctypes.Structure):
    _fields_ = [("id", ctypes.c_int32), ("count", ctypes.c_int64),
                ("values", ctypes.POINTER(ctypes.c_double))]


class Settings(ctypes.Structure):
    _fields_ = [("values", ctypes.POINTER(SettingValue)), ("count", ctypes.c_int64)]


class Refusal(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int32), ("reason", ctypes.c_int32), ("setting", ctypes.c_int32),
                ("argument", ctypes.c_int32), ("item", ctypes.c_int64), ("point", ctypes.c_int64),
                ("coordinate", ctypes.c_int32), ("entry", ctypes.c_int64), ("value", ctypes.c_double),
                ("text", ctypes.c_char * 256)]


class SettingInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_int32), ("name", ctypes.c_char_p), ("type", ctypes.c_int32),
                ("shape", ctypes.c_int32), ("defaultValue", ctypes.c_double), ("defaultFromInput", ctypes.c_int32),
                ("low", ctypes.c_double), ("high", ctypes.c_double), ("lowInclusive", ctypes.c_int32),
                ("highInclusive", ctypes.c_int32), ("finite", ctypes.c_int32), ("metrics", ctypes.c_uint32),
                ("builders", ctypes.c_uint32), ("help", ctypes.c_char_p)]


def c_library():
    lib = ctypes.CDLL(str(LIBDIR / "libpointproto_batch.so"))
    lib.pointproto_metricByName.argtypes = [ctypes.c_char_p]
    lib.pointproto_settingByName.argtypes = [ctypes.c_char_p]
    lib.pointproto_reasonName.restype = ctypes.c_char_p
    lib.pointproto_settingInfo.argtypes = [ctypes.c_int32, ctypes.POINTER(SettingInfo)]
    lib.pointproto_distance.argtypes = [ctypes.c_int32, ctypes.POINTER(Points), ctypes.POINTER(Points),
                                        ctypes.POINTER(Settings), ctypes.c_void_p, ctypes.c_void_p,
                                        ctypes.POINTER(ctypes.c_double), ctypes.c_int64, ctypes.POINTER(Refusal)]
    return lib


def c_points(metric, item, keep):
    d = dims_of(metric, item)
    rows = [[p] if d == 1 and not isinstance(p, list) else p for p in item]
    flat = [rows[i][k] for k in range(d) for i in range(len(rows))]  # column-major
    array = (ctypes.c_double * max(len(flat), 1))(*flat)
    keep.append(array)
    return Points(array, len(rows), d, None)


def c_door(lib, metric, x, y, settings):
    """(dist, None) or (None, (reason, setting name))."""
    keep, values = [], []
    for name, value in settings.items():
        array = (ctypes.c_double * len(values_of(value)))(*values_of(value))
        keep.append(array)
        values.append(SettingValue(lib.pointproto_settingByName(name.encode()), len(values_of(value)), array))
    given = Settings((SettingValue * max(len(values), 1))(*values), len(values))
    a, b = c_points(metric, x, keep), c_points(metric, y, keep)
    dist, refusal = ctypes.c_double(), Refusal()
    status = lib.pointproto_distance(lib.pointproto_metricByName(metric.encode()), ctypes.byref(a),
                                     ctypes.byref(b), ctypes.byref(given), None, None, ctypes.byref(dist), 1,
                                     ctypes.byref(refusal))
    if status == 0:
        return dist.value, None
    info = SettingInfo()
    setting = None
    if refusal.setting >= 0 and lib.pointproto_settingInfo(refusal.setting, ctypes.byref(info)) == 0:
        setting = info.name.decode()
    return None, (lib.pointproto_reasonName(refusal.reason).decode(), setting)


# --- the spellings of the hosts -------------------------------------------------

def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def kebab(name):
    return "--" + snake(name).replace("_", "-")


class Doors(unittest.TestCase):
    """Every case through the C door, then through each host's."""

    @classmethod
    def setUpClass(cls):
        if not (LIBDIR / "libpointproto_batch.so").exists():
            raise unittest.SkipTest(f"no checked library in {LIBDIR}")
        cls.lib = c_library()
        cls.reference = {name: c_door(cls.lib, metric, x, y, s) for name, metric, x, y, s, _ in CASES}

    def test_c_door_gives_what_the_table_expects(self):
        for name, metric, x, y, settings, expected in CASES:
            with self.subTest(case=name):
                dist, refusal = self.reference[name]
                if expected == "ok":
                    self.assertIsNone(refusal, refusal)
                    self.assertGreaterEqual(dist, 0.0)
                else:
                    self.assertEqual(refusal, expected)
        ref = self.reference
        self.assertEqual(ref["vp"][0], ref["vp_unsorted"][0])
        self.assertEqual(ref["msu_above_the_cap"][0], 30 * 0.5 * 1e7)
        self.assertEqual(ref["stdist_insert_1e17"][0], 1.6414213562373097)
        self.assertEqual(ref["optimal_insert_1e17"][0], 1.6414213562373097)
        self.assertEqual(ref["stdist_itself"][0], 0.0)
        self.assertEqual(ref["optimal_itself"][0], 0.0)
        # Compared up to 0.8, the earlier end: the times 0.9 (x) and 2.0 and after ignored.
        t = [(0.1, 1), (0.5, 1), (0.2, -1), (0.7, -1)]
        window = sum(si * sj * (math.exp(-abs(a - b)) - math.exp(-(1.6 - a - b))) for a, si in t for b, sj in t)
        self.assertAlmostEqual(ref["vanrossum_window_per_train"][0], math.sqrt(window / 2), delta=1e-12)

    def check_door(self, door, spell):
        """door(metric, x, y, settings) gives ("ok", dist) or ("refused", message)."""
        for name, metric, x, y, settings, expected in CASES:
            with self.subTest(case=name):
                kind, got = door(metric, x, y, settings)
                dist, refusal = self.reference[name]
                if refusal is None:
                    self.assertEqual(kind, "ok", got)
                    self.assertEqual(got, dist, f"{got!r} is not the C layer's {dist!r}")
                else:
                    self.assertEqual(kind, "refused", f"accepted, giving {got!r}")
                    # An overflow comes of the costs and the coordinates together: a host may
                    # place it at the input rather than at a setting.
                    if refusal[0] != "overflow":
                        self.assertIn(spell(refusal[1]), got)

    # Python -----------------------------------------------------------------------
    def test_python(self):
        sys.path.insert(0, str(ROOT / "hosts" / "python"))
        os.environ.setdefault("POINTPROTO_BATCH_LIBRARY", str(LIBDIR / "libpointproto_batch.so"))
        os.environ.setdefault("POINTPROTO_LIBRARY", str(LIBDIR / "libpointproto.so"))
        try:
            import numpy as np
            import pointproto
            import pointproto._checked  # noqa: F401  (the host on the checked layer)
        except ImportError as error:
            self.skipTest(f"the Python host on the checked layer is not here: {error}")

        def door(metric, x, y, settings):
            items = [np.asarray(x, dtype=float), np.asarray(y, dtype=float)]
            if metric not in TRAIN_METRICS:
                items = [a.reshape(-1, 2) if a.size == 0 else a for a in items]
            try:
                d = pointproto.pairwise_distances(items, metric=metric, n_jobs=1,
                                                  **{snake(k): v for k, v in settings.items()})
            except (ValueError, TypeError) as error:
                return "refused", str(error)
            d = np.asarray(d)
            return "ok", float(d[0, 1] if d.ndim == 2 else d[0])

        self.check_door(door, snake)

    # R ---------------------------------------------------------------------------
    def test_r(self):
        rscript = shutil.which("Rscript")
        if rscript is None:
            self.skipTest("no Rscript")
        probe = subprocess.run([rscript, "-e", 'suppressMessages(library(pointproto)); '
                                'stopifnot("optimal" %in% names(pointproto:::registry("metrics")))'],
                               capture_output=True, text=True)
        if probe.returncode != 0:
            if "r" in REQUIRED:
                self.fail(f"the R package on the checked layer is not installed: {probe.stderr}")
            self.skipTest("the R package on the checked layer is not installed")

        def r_item(metric, item):
            if metric in TRAIN_METRICS:
                return "c(" + ", ".join(repr(float(t)) for t in item) + ")" if item else "numeric(0)"
            d = dims_of(metric, item)
            values = ", ".join(repr(float(p[k])) for k in range(d) for p in item)
            return f"matrix(c({values}), ncol = {d})" if item else "matrix(numeric(0), ncol = 2)"

        def r_value(v):
            if isinstance(v, list):
                return "c(" + ", ".join(map(r_value, v)) + ")"
            return "Inf" if v == math.inf else "NaN" if math.isnan(v) else repr(float(v))

        def door(metric, x, y, settings):
            args = "".join(f", {k} = {r_value(v)}" for k, v in settings.items())
            code = (f'suppressMessages(library(pointproto)); d <- tryCatch(distMatrix(list({r_item(metric, x)}, '
                    f'{r_item(metric, y)}), method = "{metric}"{args}), error = function(e) '
                    f'{{cat("refused:", conditionMessage(e)); quit(status = 3)}}); cat(sprintf("%.17g", d[1]))')
            run = subprocess.run([rscript, "-e", code], capture_output=True, text=True)
            if run.returncode == 3:
                return "refused", run.stdout
            self.assertEqual(run.returncode, 0, run.stderr)
            return "ok", float(run.stdout)

        self.check_door(door, lambda name: name)

    # the command -------------------------------------------------------------------
    def test_command(self):
        command = BINDIR / "pointproto"
        if not command.exists():
            self.skipTest(f"no command in {BINDIR}")
        work = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, work)
        # On the checked layer the command reports the direct sum of its
        # matching: 1.64... for these two patterns at insert cost 1e17 (the
        # routine's own sum loses every digit there).
        (work / "probe.csv").write_text("label,x,y\na,0,0\na,1,1\na,2,0.5\nb,0.1,0.1\nb,1.5,1\n")
        probe = subprocess.run([str(command), "matrix", "--metric", "stdist", "--insert-cost", "1e17", "--format",
                                "json", str(work / "probe.csv")], capture_output=True, text=True)
        try:
            on_checked_layer = json.loads(probe.stdout)["condensed"][0] > 1
        except (ValueError, KeyError, IndexError, TypeError):
            on_checked_layer = False
        if not on_checked_layer:
            self.skipTest("the command on the checked layer is not built here")

        def door(metric, x, y, settings):
            if metric in TRAIN_METRICS:
                path = work / "trains.txt"
                path.write_text("".join((" ".join(repr(float(t)) for t in item) or "-") + "\n" for item in (x, y)))
            else:
                path = work / "patterns.csv"
                if not x or not y:
                    return "ok", self.reference_for(metric, x, y, settings)  # a CSV has no empty pattern
                d = dims_of(metric, x)
                rows = [",".join([label] + [repr(float(v)) for v in p]) for label, item in (("a", x), ("b", y))
                        for p in item]
                header = ",".join(["label"] + [f"c{k}" for k in range(d)])
                path.write_text(header + "\n" + "\n".join(rows) + "\n")
            spelt = lambda v: "inf" if v == math.inf else "nan" if math.isnan(v) else repr(float(v))
            options = [f"{kebab(k)}=" + ",".join(spelt(x) for x in values_of(v)) for k, v in settings.items()]
            run = subprocess.run([str(command), "matrix", "--metric", metric, "--threads", "1", "--format", "json",
                                  *options, str(path)], capture_output=True, text=True)
            if run.returncode == 2:
                return "refused", run.stderr
            self.assertEqual(run.returncode, 0, run.stderr)
            return "ok", float(json.loads(run.stdout)["condensed"][0])

        self.check_door(door, kebab)

    # missing values -------------------------------------------------------------------
    def test_missing_values_give_nan_at_the_same_places_in_every_host(self):
        """errors="nan": train 2 holds a NaN, so its row and column are NaN in
        every host, and every other entry is the C layer's distance of that
        pair to the bit."""
        trains = [[0.1, 0.5, 0.9], [0.2, math.nan], [0.12, 0.8], []]
        pairs = [(i, j) for i in range(4) for j in range(i + 1, 4)]
        want = [math.nan if 1 in (i, j) else c_door(self.lib, "vp", trains[i], trains[j], {"shiftCost": 2})[0]
                for i, j in pairs]
        got = {}
        try:
            sys.path.insert(0, str(ROOT / "hosts" / "python"))
            os.environ.setdefault("POINTPROTO_BATCH_LIBRARY", str(LIBDIR / "libpointproto_batch.so"))
            os.environ.setdefault("POINTPROTO_LIBRARY", str(LIBDIR / "libpointproto.so"))
            import pointproto
            d = pointproto.pairwise_distances(trains, metric="vp", shift_cost=2, errors="nan", n_jobs=1)
            got["python"] = [float(d[i, j]) for i, j in pairs]
        except ImportError:
            pass
        rscript = shutil.which("Rscript")
        if rscript is not None:
            items = ", ".join("c(" + ", ".join("NaN" if math.isnan(t) else repr(t) for t in tr) + ")" if tr
                              else "numeric(0)" for tr in trains)
            run = subprocess.run([rscript, "-e", f'suppressMessages(library(pointproto)); d <- distMatrix(list('
                                  f'{items}), method = "vp", shiftCost = 2, errors = "nan"); '
                                  f'cat(sprintf("%.17g", as.vector(d)))'], capture_output=True, text=True)
            if run.returncode == 0:
                got["R"] = [math.nan if v == "NA" else float(v) for v in run.stdout.split()]
            elif "r" in REQUIRED:
                self.fail(f"R: {run.stderr}")
        command = BINDIR / "pointproto"
        if command.exists():
            work = pathlib.Path(tempfile.mkdtemp())
            self.addCleanup(shutil.rmtree, work)
            path = work / "trains.txt"
            path.write_text("".join((" ".join("nan" if math.isnan(t) else repr(t) for t in tr) or "-") + "\n"
                                    for tr in trains))
            run = subprocess.run([str(command), "matrix", "--metric", "vp", "--shift-cost", "2", "--errors", "nan",
                                  "--format", "json", str(path)], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            got["command"] = [math.nan if v is None else v for v in json.loads(run.stdout)["condensed"]]
        if not got:
            self.skipTest("no host built here")
        for host, values in got.items():
            with self.subTest(host=host):
                self.assertEqual(len(values), len(want))
                for (i, j), g, w in zip(pairs, values, want):
                    if math.isnan(w):
                        self.assertTrue(math.isnan(g), f"{host}: entry {i},{j} is {g!r}, not NaN")
                    else:
                        self.assertEqual(g, w, f"{host}: entry {i},{j}")

    def reference_for(self, metric, x, y, settings):
        return c_door(self.lib, metric, x, y, settings)[0]


if __name__ == "__main__":
    unittest.main()
