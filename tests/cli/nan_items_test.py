"""pointproto matrix --errors nan: items holding a nan or inf value are left
out of the computation and their rows and columns are NaN; every other entry
is bit for bit the matrix of the finite items alone (the oracle: a run on a
file holding only those items).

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


def run(*args, ok=True):
    p = subprocess.run([CLI, "matrix", *args], capture_output=True, text=True)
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


if __name__ == "__main__":
    unittest.main()
