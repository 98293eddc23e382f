"""pointproto matrix and distance --errors nan: items holding a nan or inf
value are left out of the computation and their rows and columns (their
pairs) are NaN; every other entry is bit for bit the matrix of the finite
items alone (the oracle: a run on a file holding only those items). A note on
standard error names the items; prototype refuses such a value where it is.

Environment: POINTPROTO_CLI (the command).
"""
import json
import math
import os
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ["POINTPROTO_CLI"]

TRAINS = ["0.1 0.5 1.0", "0.2 nan", "0.3 0.9", "-inf 1", "0.4", "0.05 0.7 Inf"]
FINITE_TRAINS = [0, 2, 4]
CSV = "label,x,y\na,0,0\na,1,2\nb,0.5,nan\nc,2,1\nc,0.25,0.75\nd,1,1\ne,inf,0\n"
CSV_FINITE = "label,x,y\na,0,0\na,1,2\nc,2,1\nc,0.25,0.75\nd,1,1\n"
CSV_FINITE_ITEMS = [0, 2, 3]  # of a, b, c, d, e


def run(*args, ok=True, command="matrix"):
    p = subprocess.run([CLI, command, *args], capture_output=True, text=True)
    if ok:
        assert p.returncode == 0, p.stderr
    return p


def condensed_to_square(values, n):
    m = [[None] * n for _ in range(n)]
    k = 0
    for i in range(n):
        for j in range(i + 1, n):
            m[i][j] = values[k]
            k += 1
    return m


class NanItemsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_refused_by_default(self):
        path = self.write("t.txt", "\n".join(TRAINS) + "\n")
        p = run("--metric", "vp", path, ok=False)
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("NaN is not allowed", p.stderr)

    def test_condensed_matches_finite_items_alone(self):
        full = self.write("t.txt", "\n".join(TRAINS) + "\n")
        finite = self.write("f.txt", "\n".join(TRAINS[i] for i in FINITE_TRAINS) + "\n")
        for metric in ("vp", "vanrossum"):
            with self.subTest(metric=metric):
                got = json.loads(run("--metric", metric, "--errors", "nan", "--format", "json", full).stdout)
                want = json.loads(run("--metric", metric, "--format", "json", finite).stdout)
                n = len(TRAINS)
                g = condensed_to_square(got["condensed"], n)
                w = condensed_to_square(want["condensed"], len(FINITE_TRAINS))
                for i in range(n):
                    for j in range(i + 1, n):
                        if i in FINITE_TRAINS and j in FINITE_TRAINS:
                            self.assertEqual(g[i][j], w[FINITE_TRAINS.index(i)][FINITE_TRAINS.index(j)])
                        else:
                            self.assertIsNone(g[i][j])  # NaN is written null in JSON

    def test_against_npy_and_csv(self):
        full = self.write("p.csv", CSV)
        finite = self.write("q.csv", CSV_FINITE)
        out = os.path.join(self.dir.name, "m.npy")
        run("--metric", "optimal", "--errors", "nan", "--against", full, "--format", "npy", "-o", out, full)
        with open(out, "rb") as f:
            blob = f.read()
        start = 10 + int.from_bytes(blob[8:10], "little")
        got = struct.unpack("<25d", blob[start:])
        want = json.loads(run("--metric", "optimal", "--against", finite, "--format", "json", finite).stdout)["matrix"]
        kept = CSV_FINITE_ITEMS
        for i in range(5):
            for j in range(5):
                v = got[i * 5 + j]
                if i in kept and j in kept:
                    self.assertEqual(struct.pack("<d", v), struct.pack("<d", want[kept.index(i)][kept.index(j)]))
                else:
                    self.assertTrue(math.isnan(v))
        rows = run("--metric", "optimal", "--errors", "nan", "--format", "csv", full).stdout.splitlines()
        self.assertIn("a,b,nan", rows)
        self.assertIn("d,e,nan", rows)

    def test_note_names_the_items(self):
        full = self.write("t.txt", "\n".join(TRAINS) + "\n")
        p = run("--metric", "vp", "--errors", "nan", full)
        self.assertEqual(p.stderr, f"pointproto matrix: note: nan distances for the trains holding a nan or inf "
                                   f"value: train 2 ({full}:2:1), train 4 ({full}:4:1), train 6 ({full}:6:1)\n")
        csv = self.write("p.csv", CSV)
        p = run("--metric", "optimal", "--errors", "nan", "--against", full, csv, ok=False)
        self.assertNotEqual(p.returncode, 0)  # a trains file read as CSV: refused, no note
        self.assertNotIn("note", p.stderr)
        self.assertEqual(run("--metric", "vp", "--errors", "nan", self.write("f.txt", "1 2\n3\n")).stderr, "")

    def test_distance_pairs(self):
        # (file text, finite file text, metric and settings, pair, pair in the
        # finite file or None when the pair holds a non-finite item)
        trains = "\n".join(TRAINS) + "\n"
        finite_trains = "\n".join(TRAINS[i] for i in FINITE_TRAINS) + "\n"
        cases = [
            (trains, finite_trains, ["--metric", "vp", "--shift-cost", "2"], "1,3", "1,2"),
            (trains, finite_trains, ["--metric", "vp"], "1,2", None),
            (trains, finite_trains, ["--metric", "msu"], "4,1", None),
            (trains, finite_trains, ["--metric", "vanrossum", "--time-constant", "0.5"], "5,3", "3,2"),
            (trains, finite_trains, ["--metric", "vp", "--shift-costs", "0.5,inf"], "3,5", "2,3"),
            (trains, finite_trains, ["--metric", "vp", "--shift-costs", "0.5,inf"], "6,6", None),
            (CSV, CSV_FINITE, ["--metric", "optimal", "--insert-cost", "0.7"], "a,d", "a,d"),
            (CSV, CSV_FINITE, ["--metric", "stdist"], "b,c", None),
            (CSV, CSV_FINITE, ["--metric", "stdist"], "e,b", None),
        ]
        for k, (text, finite, metric, pair, finite_pair) in enumerate(cases):
            with self.subTest(metric=metric, pair=pair):
                full = self.write(f"full{k}", text)
                p = run(*metric, "--errors", "nan", "--format", "json", "--pair", pair, full, command="distance")
                got = json.loads(p.stdout)
                values = [r["distance"] for r in got["results"]] if "results" in got else [got["distance"]]
                refused = run(*metric, "--pair", pair, full, command="distance", ok=False)
                self.assertEqual(refused.returncode, 2)  # the default refuses the file's value, where it is
                self.assertRegex(refused.stderr, r":\d+:\d+: '[-+]?(nan|inf)'")
                if finite_pair is None:
                    self.assertEqual(values, [None] * len(values))  # NaN is written null in JSON
                    self.assertIn("pointproto distance: note: nan distances for the", p.stderr)
                    continue
                self.assertEqual(p.stderr, "")
                want = json.loads(run(*metric, "--format", "json", "--pair", finite_pair,
                                      self.write(f"finite{k}", finite), command="distance").stdout)
                wanted = [r["distance"] for r in want["results"]] if "results" in want else [want["distance"]]
                self.assertEqual([struct.pack("<d", v) for v in values], [struct.pack("<d", v) for v in wanted])

    def test_distance_nan_pair_outputs(self):
        full = self.write("t.txt", "\n".join(TRAINS) + "\n")
        base = ["--metric", "vp", "--errors", "nan", "--pair", "2,3", "--matching", full]
        p = run(*base, command="distance")
        self.assertEqual(p.stdout, "vp distance from train 2 to train 3: nan\nmatching: none (a nan distance)\n")
        self.assertEqual(p.stderr, f"pointproto distance: note: nan distances for the train holding a nan or inf "
                                   f"value: train 2 ({full}:2:1)\n")
        self.assertEqual(run(*base, "--format", "csv", command="distance").stdout,
                         "first,second,distance,match1,match2\n2,3,nan,,\n")
        got = json.loads(run(*base, "--format", "json", command="distance").stdout)
        self.assertEqual((got["distance"], got["match1"], got["match2"]), (None, None, None))
        # A setting the library refuses is refused for a nan pair too.
        p = run("--metric", "vp", "--errors", "nan", "--pair", "2,3", "--shift-cost", "-1", full,
                command="distance", ok=False)
        self.assertEqual(p.returncode, 2)
        self.assertIn("--shift-cost", p.stderr)

    def test_prototype_refuses_where_the_value_is(self):
        for text, method, where in (("0.1 0.5\n0.2 nan\n", "vp", ":2:5: 'nan'"),
                                    ("label,x,y\na,0,0\nb,1,-inf\n", "grid", ":3:5: '-inf'")):
            with self.subTest(method=method):
                path = self.write("in", text)
                p = run("--method", method, path, command="prototype", ok=False)
                self.assertEqual(p.returncode, 2)
                self.assertTrue(p.stderr.startswith(path + where), p.stderr)
                # A prototype has no row or column to carry a NaN: no --errors.
                p = run("--method", method, "--errors", "nan", path, command="prototype", ok=False)
                self.assertEqual(p.returncode, 64)


if __name__ == "__main__":
    unittest.main()
