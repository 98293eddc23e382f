"""Tests of the command's list settings (one result per shift cost), its
marked inputs (units of spikes, types of points), the van Rossum matrix and
`pointproto profile`, each against an oracle written here: the single-cost
runs, the plain dynamic programme of the edit distance, the direct sum of
exponentials, the brute-force least-cost matching.

Environment: as cli_test.py (POINTPROTO_CLI, POINTPROTO_SOURCE, and
POINTPROTO_BATCH_LIBRARY when the library loads into Python).
"""

import itertools
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from cli_test import CELLS, SOURCE, TRIALS, ok, registry, run  # noqa: E402

UNITS = "examples/data/units.txt"
TYPES = "examples/data/types.csv"
INF = float("inf")


def vp(a, b, q, ins=1.0, dele=1.0):
    """The edit distance by its plain dynamic programme (any order of sums:
    compared to the bit only where every sum is exact)."""
    a, b = sorted(a), sorted(b)
    row = [j * ins for j in range(len(b) + 1)]
    for i in range(1, len(a) + 1):
        new = [i * dele]
        for j in range(1, len(b) + 1):
            shift = row[j - 1] + (0.0 if a[i - 1] == b[j - 1] else q * abs(a[i - 1] - b[j - 1]))
            new.append(min(row[j] + dele, new[j - 1] + ins, shift))
        row = new
    return row[-1]


def coincident(a, b):
    """How many pairs of equal times two trains can make."""
    rest, n = list(b), 0
    for t in a:
        if t in rest:
            rest.remove(t)
            n += 1
    return n


def van_rossum(a, b, tau):
    k = lambda x, y: sum(math.exp(-abs(s - t) / tau) for s in x for t in y)
    return math.sqrt(max(0.0, (k(a, a) + k(b, b) - 2 * k(a, b)) / 2))


def van_rossum_window(a, b, tau, end):
    """The distance on (-inf, end]: the closed double sum over the pairs of
    times before end."""
    t = [(x, 1) for x in a if x < end] + [(y, -1) for y in b if y < end]
    s = sum(si * sj * (math.exp(-abs(ti - tj) / tau) - math.exp(-(2 * end - ti - tj) / tau))
            for ti, si in t for tj, sj in t)
    return math.sqrt(max(0.0, s / 2))


def least_matching(p1, p2, cost, ins, dele):
    """The least cost over every partial matching of two tiny patterns."""
    best = len(p1) * dele + len(p2) * ins
    for k in range(1, min(len(p1), len(p2)) + 1):
        for rows in itertools.combinations(range(len(p1)), k):
            for cols in itertools.permutations(range(len(p2)), k):
                c = sum(cost(p1[i], p2[j]) for i, j in zip(rows, cols))
                best = min(best, c + (len(p1) - k) * dele + (len(p2) - k) * ins)
    return best


def trains_text(trains, units=None):
    lines = []
    for k, t in enumerate(trains):
        tokens = [f"{x}:{units[k][i]}" if units else f"{x}" for i, x in enumerate(t)]
        lines.append(" ".join(tokens) or "-")
    return "\n".join(lines) + "\n"


def tie_heavy_trains(rng, count, most):
    # Times on a grid of eighths: ties everywhere, and every sum exact.
    return [[rng.randint(0, 24) / 8 for _ in range(rng.randint(0, most))] for _ in range(count)]


class ShiftCostLists(unittest.TestCase):
    """--shift-costs gives one result per value, each the bits of the single
    --shift-cost run (and at inf the count of unmatched times)."""

    COSTS = ["0", "0.5", "1", "2", "5", "inf"]

    def single(self, args, q, stdin):
        if q != "inf":
            return json.loads(ok(args + ["--shift-cost", q, "--format", "json"], stdin=stdin))
        return None

    def test_every_value_equals_its_single_run(self):
        rng = random.Random(11)
        for seed in range(4):
            trains = tie_heavy_trains(rng, 5, 7)
            text = trains_text(trains)
            base = ["--insert-cost", "1.5", "--delete-cost", "0.75", "-"]
            sweep = json.loads(ok(["matrix", "--metric", "vp", "--shift-costs", ",".join(self.COSTS),
                                   "--format", "json"] + base, stdin=text))
            cross = json.loads(ok(["matrix", "--metric", "vp", "--shift-costs", ",".join(self.COSTS),
                                   "--format", "json", "--against", "-"] + base[:-1] + [TRIALS], stdin=text))
            self.assertEqual(sweep["settings"]["shift-costs"], [0.0, 0.5, 1.0, 2.0, 5.0, "inf"])
            self.assertNotIn("shift-cost", sweep["settings"])
            self.assertEqual([b["shift-cost"] for b in sweep["results"]], sweep["settings"]["shift-costs"])
            pairs = [(i, j) for i in range(5) for j in range(i + 1, 5)]
            for q, block, cross_block in zip(self.COSTS, sweep["results"], cross["results"]):
                with self.subTest(seed=seed, q=q):
                    if q == "inf":
                        # No pair is shifted: only coincident times pair up.
                        want = [(len(trains[i]) - coincident(trains[i], trains[j])) * 0.75 +
                                (len(trains[j]) - coincident(trains[i], trains[j])) * 1.5 for i, j in pairs]
                        self.assertEqual(block["condensed"], want)
                        continue
                    one = json.loads(ok(["matrix", "--metric", "vp", "--shift-cost", q, "--format", "json"] + base,
                                        stdin=text))
                    self.assertEqual(block["condensed"], one["condensed"])
                    one = json.loads(ok(["matrix", "--metric", "vp", "--shift-cost", q, "--format", "json",
                                         "--against", "-"] + base[:-1] + [TRIALS], stdin=text))
                    self.assertEqual(cross_block["matrix"], one["matrix"])
                    # Exact sums on a grid of eighths: the plain programme agrees.
                    self.assertEqual(block["condensed"],
                                     [vp(trains[i], trains[j], float(q), 1.5, 0.75) for i, j in pairs])

    def test_distance_in_each_format(self):
        args = ["distance", "--metric", "vp", "--pair", "2,4", "--shift-costs", ",".join(self.COSTS), TRIALS]
        j = json.loads(ok(args + ["--format", "json"]))
        rows = ok(args + ["--format", "csv"]).splitlines()
        text = ok(args).splitlines()
        self.assertEqual(rows[0], "shift_cost,first,second,distance")
        self.assertEqual(len(rows), 1 + len(self.COSTS))
        self.assertEqual(len(text), 1 + len(self.COSTS))
        for q, block, row, line in zip(self.COSTS, j["results"], rows[1:], text[1:]):
            with self.subTest(q=q):
                got = float(row.split(",")[3])
                self.assertEqual(got, block["distance"])
                self.assertEqual(row.split(",")[0], q)
                self.assertTrue(line.startswith(f"  shift cost {q}: "), line)
                if q != "inf":
                    single = json.loads(ok(["distance", "--metric", "vp", "--pair", "2,4", "--shift-cost", q,
                                            "--format", "json", TRIALS]))
                    self.assertEqual(got, single["distance"])
        # Train 2 has 8 times, train 4 has 10, none coincident.
        self.assertEqual(j["results"][-1], {"shift-cost": "inf", "distance": 18.0})

    def test_matrix_text_csv_and_npy_carry_one_block_per_value(self):
        args = ["matrix", "--metric", "vp", "--shift-costs", "1,2,inf", TRIALS]
        text = ok(args)
        self.assertEqual([l for l in text.splitlines() if l.startswith("vp distances at shift cost")],
                         [f"vp distances at shift cost {q}, from train i (row) to train j (column), for i < j:"
                          for q in ("1", "2", "inf")])
        rows = ok(args + ["--format", "csv"]).splitlines()
        self.assertEqual(rows[0], "shift_cost,first,second,distance")
        self.assertEqual([r.split(",")[0] for r in rows[1:]], ["1"] * 21 + ["2"] * 21 + ["inf"] * 21)
        try:
            import numpy as np
        except ImportError:
            return
        with tempfile.TemporaryDirectory() as folder:
            target = str(Path(folder) / "d.npy")
            ok(args + ["--format", "npy", "-o", target])
            array = np.load(target)
            j = json.loads(ok(args + ["--format", "json"]))
            self.assertEqual(array.shape, (3, 21))
            self.assertEqual(array.tolist(), [b["condensed"] for b in j["results"]])
            side = json.loads(Path(target + ".json").read_text())
            self.assertEqual(side["array"]["layout"], "shift cost x condensed")

    def test_refusals(self):
        for args, status, first in [
            (["distance", "--metric", "vp", "--shift-costs", "1,2", "--shift-cost", "3", TRIALS], 64,
             "pointproto distance: --shift-costs gives several values of --shift-cost: give one of the two options"),
            (["distance", "--metric", "vp", "--shift-costs", "1,2", "--matching", TRIALS], 64,
             "pointproto distance: --matching gives the matching of one distance, and --shift-costs asks for "
             "several: give --shift-cost instead"),
            (["matrix", "--metric", "vp", "--shift-costs", "1,-2", TRIALS], 2,
             "<command line>:1:31: --shift-costs: value 2 (-2) must not be negative"),
            (["matrix", "--metric", "vp", "--shift-costs", "1,nan", TRIALS], 2,
             "<command line>:1:31: --shift-costs: value 2 (nan)"),
        ]:
            with self.subTest(args=args):
                got, out, err = run(args)
                self.assertEqual((got, out), (status, ""), err)
                self.assertTrue(err.startswith(first), err)


class MultiUnit(unittest.TestCase):
    """The multi-unit edit distance: at label cost inf the sum of the
    per-unit edit distances, at 0 the edit distance of the merged trains,
    in between between the two; units from TIME:UNIT or a CSV column."""

    def test_matrices_with_marks_are_the_distances_of_their_pairs(self):
        """Every entry of a matrix with marks (multiunit, vanrossum with
        unit mixing) is `distance` of its pair, the
        marks of --against matched to those of FILE by name (a file whose
        units first appear in another order)."""
        lines = [l for l in (Path(SOURCE) / UNITS).read_text().splitlines() if l and not l.startswith("#")]
        with tempfile.TemporaryDirectory() as tmp:
            reversed_units = str(Path(tmp) / "reversed.txt")
            Path(reversed_units).write_text("\n".join(reversed(lines)) + "\n")
            n = len(lines)
            for metric, options in (("multiunit", ["--label-cost", "0.5"]), ("multiunit", ["--label-cost", "inf"]),
                                    ("vanrossum", ["--unit-mixing", "0.5"]), ("vanrossum", ["--unit-mixing", "0"])):
                pair = {(i, j): json.loads(ok(["distance", "--metric", metric, "--format", "json", "--pair",
                                               f"{i + 1},{j + 1}", UNITS] + options))["distance"]
                        for i in range(n) for j in range(n)}
                condensed = json.loads(ok(["matrix", "--metric", metric, "--format", "json", "--threads", "3",
                                           UNITS] + options))["condensed"]
                self.assertEqual(condensed, [pair[i, j] for i in range(n) for j in range(i + 1, n)])
                against = json.loads(ok(["matrix", "--metric", metric, "--format", "json", UNITS, "--against",
                                         reversed_units] + options))
                block = [v for row in against["matrix"] for v in row]
                self.assertEqual(block, [pair[i, n - 1 - j] for i in range(n) for j in range(n)])

    def random_case(self, rng, n_units):
        units = "abc"[:n_units]
        trains, marks = [], []
        for _ in range(2):
            times = [rng.randint(0, 16) / 8 for _ in range(rng.randint(0, 7))]
            trains.append(times)
            marks.append([rng.choice(units) for _ in times])
        return trains, marks, units

    def distance(self, text, *settings):
        return json.loads(ok(["distance", "--metric", "multiunit", "--format", "json"] + list(settings) + ["-"],
                             stdin=text))["distance"]

    def test_limits_of_the_label_cost(self):
        rng = random.Random(5)
        for case in range(24):
            trains, marks, units = self.random_case(rng, 1 + case % 3)
            text = trains_text(trains, marks)
            q, ins, dele = ["0.5", "1", "2"][case % 3], "1", ["1", "0.5"][case % 2]
            costs = ["--shift-cost", q, "--insert-cost", ins, "--delete-cost", dele]
            with self.subTest(case=case, text=text):
                per_unit = sum(vp([t for t, u in zip(trains[0], marks[0]) if u == unit],
                                  [t for t, u in zip(trains[1], marks[1]) if u == unit], float(q), float(ins),
                                  float(dele)) for unit in units)
                merged = vp(trains[0], trains[1], float(q), float(ins), float(dele))
                apart = self.distance(text, "--label-cost", "inf", *costs)
                pooled = self.distance(text, "--label-cost", "0", *costs)
                # Eighths and halves: every sum is exact.
                self.assertEqual(apart, per_unit)
                self.assertEqual(pooled, merged)
                # The command's own vp on the merged trains agrees.
                self.assertEqual(pooled, json.loads(ok(["distance", "--metric", "vp", "--format", "json"] + costs +
                                                       ["-"], stdin=trains_text(trains)))["distance"])
                middle = self.distance(text, "--label-cost", "0.25", *costs)
                self.assertTrue(merged <= middle <= per_unit, (merged, middle, per_unit))

    def test_unit_column_reads_as_time_unit_tokens(self):
        rows = ["trial,time,unit"]
        trains = [line.split() for line in (SOURCE / UNITS).read_text().splitlines() if not line.startswith("#")]
        for k, train in enumerate(trains):
            rows += [f"T{k + 1},{tok.split(':')[0]},{tok.split(':')[1]}" for tok in train]
        csv = "\n".join(rows) + "\n"
        for pair in ("1,2", "3,4", "2,3"):
            with self.subTest(pair=pair):
                by_tokens = json.loads(ok(["distance", "--metric", "multiunit", "--pair", pair, "--matching",
                                           "--format", "json", UNITS]))
                by_column = json.loads(ok(["distance", "--metric", "multiunit", "--pair", pair, "--matching",
                                           "--unit-column", "unit", "--label-column", "trial", "--format", "json",
                                           "-"], stdin=csv))
                for key in ("distance", "match1", "match2"):
                    self.assertEqual(by_tokens[key], by_column[key])
                self.assertEqual(by_tokens["input"]["marks"], {"from": "time:unit", "names": ["a", "b", "c"]})
                self.assertEqual(by_column["input"]["marks"], {"from": "unit", "names": ["a", "b", "c"]})

    def test_marks_are_asked_for_and_refused_where_unread(self):
        for args, stdin, status, first in [
            (["distance", "--metric", "multiunit", TRIALS], None, 64,
             "pointproto distance: --metric multiunit needs the mark (unit) of every point"),
            (["distance", "--metric", "vp", UNITS], None, 64,
             "pointproto distance: the times of examples/data/units.txt carry units (TIME:UNIT), and --metric vp "
             "reads no marks"),
            (["matrix", "--metric", "vp", UNITS], None, 64,
             "pointproto matrix: the times of examples/data/units.txt carry units (TIME:UNIT), and --metric vp "
             "reads no marks"),
            (["matrix", "--metric", "multiunit", TRIALS], None, 64,
             "pointproto matrix: --metric multiunit needs the mark (unit) of every point"),
            (["prototype", "--method", "vp", UNITS], None, 64,
             "pointproto prototype: the times of examples/data/units.txt carry units (TIME:UNIT), and prototypes "
             "take no marks"),
            (["distance", "--metric", "optimal", "--label-cost", "2", CELLS], None, 64,
             "pointproto distance: --label-cost prices pairs of different marks, and the input gives none"),
            (["distance", "--metric", "multiunit", "-"], "0.1:a 0.2\n0.3:a\n", 2,
             "<stdin>:1:7: '0.2' has no unit, and the first time of the file has one"),
            (["distance", "--metric", "multiunit", "-"], "0.1 0.2:b\n0.3\n", 2,
             "<stdin>:1:5: '0.2:b' carries a unit, and the first time of the file has none"),
            (["distance", "--metric", "multiunit", "-"], "0.1:a 0.2:\n0.3:a\n", 2,
             "<stdin>:1:11: a ':' with no unit after it"),
            (["distance", "--metric", "multiunit", "-"], "0.1:a x:b\n0.3:a\n", 2, "<stdin>:1:7: 'x' is not a number"),
            (["distance", "--metric", "multiunit", "--input", "trains", "--unit-column", "unit", UNITS], None, 64,
             "pointproto distance: --mark-column names a CSV column, and --input trains reads text"),
            (["distance", "--metric", "optimal", "--mark-column", "kind", TYPES], None, 2,
             "examples/data/types.csv:1:1: no mark column 'kind' in the header"),
        ]:
            with self.subTest(args=args):
                got, out, err = run(args, stdin)
                self.assertEqual((got, out), (status, ""), err)
                self.assertTrue(err.startswith(first), err)
        # An empty train needs no units; an empty train against an empty one is 0.
        self.assertEqual(self.distance("-\n-\n"), 0.0)


class MultitypePatterns(unittest.TestCase):
    """The optimal metric on a CSV with a mark column: the least cost over
    every partial matching, a pair of different types costing --label-cost
    more (never made at inf)."""

    def test_against_the_brute_force(self):
        rng = random.Random(3)
        for case in range(16):
            rows, patterns = ["label,x,y,type"], {"P": [], "Q": []}
            for name in ("P", "Q"):
                for _ in range(rng.randint(0, 4)):
                    p = (rng.randint(0, 4) / 2, rng.randint(0, 4) / 2, rng.choice("uv"))
                    patterns[name].append(p)
                    rows.append(f"{name},{p[0]},{p[1]},{p[2]}")
            if not patterns["P"] or not patterns["Q"]:
                continue
            for k in ("0", "0.7", "inf"):
                with self.subTest(case=case, k=k):
                    label = float(k)
                    cost = lambda a, b: (math.hypot(a[0] - b[0], a[1] - b[1]) +
                                         (0 if a[2] == b[2] else label)) if a[2] == b[2] or label < INF else INF
                    want = least_matching(patterns["P"], patterns["Q"], cost, 1.25, 1.5)
                    j = json.loads(ok(["distance", "--metric", "optimal", "--mark-column", "type", "--label-cost",
                                       k, "--insert-cost", "1.25", "--delete-cost", "1.5", "--matching", "--format",
                                       "json", "-"], stdin="\n".join(rows) + "\n"))
                    self.assertAlmostEqual(j["distance"], want, delta=1e-12 * max(1.0, want))
                    self.assertEqual(j["input"]["coordinates"], ["x", "y"])
                    if k == "inf":
                        for i, m in enumerate(j["match1"]):
                            if m >= 0:
                                self.assertEqual(patterns["P"][i][2], patterns["Q"][m][2])

    def test_shipped_file_and_label_cost_zero_ignores_types(self):
        costs = ["--insert-cost", "5", "--delete-cost", "5"]
        plain = json.loads(ok(["distance", "--metric", "optimal", "--columns", "x,y", "--format", "json"] + costs +
                              [TYPES]))
        free = json.loads(ok(["distance", "--metric", "optimal", "--mark-column", "type", "--label-cost", "0",
                              "--format", "json"] + costs + [TYPES]))
        typed = json.loads(ok(["distance", "--metric", "optimal", "--mark-column", "type", "--format", "json"] +
                              costs + [TYPES]))
        self.assertEqual(free["distance"], plain["distance"])
        self.assertGreater(typed["distance"], plain["distance"])
        self.assertEqual(typed["input"]["marks"], {"from": "type", "names": ["on", "off"]})


class VanRossumMatrix(unittest.TestCase):
    def test_matrix_equals_the_direct_sum_of_exponentials(self):
        trains = [[float(t) for t in line.split()] if line.strip() != "-" else []
                  for line in (SOURCE / TRIALS).read_text().splitlines() if not line.startswith("#")]
        for tau in ("0.05", "1"):
            with self.subTest(tau=tau):
                j = json.loads(ok(["matrix", "--metric", "vanrossum", "--time-constant", tau, "--format", "json",
                                   TRIALS]))
                want = [van_rossum(trains[i], trains[j], float(tau))
                        for i in range(len(trains)) for j in range(i + 1, len(trains))]
                self.assertEqual(len(j["condensed"]), len(want))
                for got, w in zip(j["condensed"], want):
                    self.assertAlmostEqual(got, w, delta=1e-9 * max(1.0, w))
                square = json.loads(ok(["matrix", "--metric", "vanrossum", "--time-constant", tau, "--format",
                                        "json", TRIALS, "--against", TRIALS]))["matrix"]
                self.assertEqual([square[i][i] for i in range(len(trains))], [0.0] * len(trains))
                pair = json.loads(ok(["distance", "--metric", "vanrossum", "--time-constant", tau, "--pair", "2,6",
                                      "--format", "json", TRIALS]))["distance"]
                self.assertEqual(pair, square[1][5])
        # tau = 0: only coincident times cancel; D^2 = (times without a partner) / 2.
        j = json.loads(ok(["matrix", "--metric", "vanrossum", "--time-constant", "0", "--format", "json", "-"],
                          stdin="1 2 3\n2 3 4 5\n"))
        self.assertEqual(j["condensed"], [math.sqrt(3 / 2)])

    def test_time_stop_one_value_or_one_per_train(self):
        """--time-stop: one end for every train or one per train (FILE's,
        then --against's); a pair is compared up to the earlier end."""
        trains = [[0.1, 0.5, 2.0], [0.2, 1.5], [], [0.3, 0.9, 1.2, 3.0]]
        others = [[1.0, 1.1], [0.4]]
        stops, against = [1.0, 2.5, 0.7, float("inf")], [0.8, 3.0]
        text = lambda ts: "".join((" ".join(map(repr, t)) or "-") + "\n" for t in ts)
        with tempfile.TemporaryDirectory() as folder:
            first, second = Path(folder) / "x.txt", Path(folder) / "y.txt"
            first.write_text(text(trains))
            second.write_text(text(others))
            common = ["--metric", "vanrossum", "--time-constant", "0.5", "--format", "json"]
            pairs = [(i, j) for i in range(4) for j in range(i + 1, 4)]
            for given, ends in (("1.2", [1.2] * 4), (",".join(map(str, stops)), stops)):
                with self.subTest(time_stop=given):
                    j = json.loads(ok(["matrix", *common, "--time-stop", given, str(first)]))
                    for got, (a, b) in zip(j["condensed"], pairs):
                        self.assertAlmostEqual(got, van_rossum_window(trains[a], trains[b], 0.5,
                                                                      min(ends[a], ends[b])), delta=1e-12)
            every = ",".join(map(str, stops + against))
            square = json.loads(ok(["matrix", *common, "--time-stop", every, str(first), "--against",
                                    str(second)]))["matrix"]
            for a in range(4):
                for b in range(2):
                    self.assertAlmostEqual(square[a][b], van_rossum_window(trains[a], others[b], 0.5,
                                                                           min(stops[a], against[b])), delta=1e-12)
            pair = json.loads(ok(["distance", *common, "--time-stop", "1,2.5", "--pair", "1,2", str(first)]))
            self.assertEqual(pair["distance"], j["condensed"][0])
            # Items left out by --errors nan: the values follow the items kept.
            (Path(folder) / "nan.txt").write_text(text(trains[:2]) + "0.5 nan\n" + text(trains[2:]))
            kept = json.loads(ok(["matrix", *common, "--errors", "nan", "--time-stop", "1,2.5,9,0.7,inf",
                                  str(Path(folder) / "nan.txt")]))["condensed"]
            self.assertEqual([kept[k] for k in (0, 2, 3, 5, 6, 9)], j["condensed"])
            # The wrong count, or a value that is not a number: refused at the option.
            for args, words in ((["matrix", "--time-stop", "1,2", str(first), "--against", str(second)], "6 trains"),
                                (["matrix", "--time-stop", "1,2,3,4", str(first), "--against", str(second)],
                                 "6 trains"),
                                (["matrix", "--errors", "nan", "--time-stop", "1,2,3,4",
                                  str(Path(folder) / "nan.txt")], "5 trains"),
                                (["distance", "--time-stop", "1,2,3", str(first)], "2 trains"),
                                (["distance", "--time-stop", "nan", str(first)], "--time-stop")):
                with self.subTest(args=args):
                    status, out, err = run([args[0], "--metric", "vanrossum", *args[1:]])
                    self.assertEqual(status, 2, err)
                    self.assertIn("--time-stop", err)
                    self.assertIn(words, err)


class Profile(unittest.TestCase):
    """pointproto profile: the pieces of the edit distance in the shift cost
    give, at every breakpoint and between them, the distance of a single
    --shift-cost run."""

    def test_pieces_agree_with_the_distances(self):
        rng = random.Random(17)
        with tempfile.TemporaryDirectory() as folder:
            for case in range(10):
                trains = [[rng.randint(0, 40) / 16 for _ in range(rng.randint(0, 9))] for _ in range(2)]
                path = Path(folder) / "t.txt"
                path.write_text(trains_text(trains))
                costs = ["--insert-cost", ["1", "0.5", "2"][case % 3], "--delete-cost", ["1", "1.5"][case % 2]]
                j = json.loads(ok(["profile", "--format", "json"] + costs + [str(path)]))
                pieces = j["pieces"]
                with self.subTest(case=case, trains=trains):
                    self.assertLessEqual(len(pieces), min(map(len, trains)) + 1)
                    self.assertEqual(pieces[0]["from"], 0.0)
                    self.assertEqual((pieces[-1]["to"], pieces[-1]["slope"]), ("inf", 0.0))
                    for a, b in zip(pieces, pieces[1:]):
                        self.assertEqual(a["to"], b["from"])
                        self.assertGreater(a["slope"], b["slope"])
                    qs = [p["from"] for p in pieces] + [rng.uniform(0, 2 * pieces[-1]["from"] + 1) for _ in range(4)]
                    for q in qs:
                        piece = max((p for p in pieces if p["from"] <= q), key=lambda p: p["from"])
                        value = piece["slope"] * q + piece["intercept"]
                        got = json.loads(ok(["distance", "--metric", "vp", "--shift-cost", repr(q), "--format",
                                             "json"] + costs + [str(path)]))["distance"]
                        self.assertAlmostEqual(value, got, delta=1e-9 * max(1.0, got))
                        self.assertAlmostEqual(got, vp(trains[0], trains[1], q, float(costs[1]), float(costs[3])),
                                               delta=1e-9 * max(1.0, got))

    def test_outputs_and_refusals(self):
        j = json.loads(ok(["profile", "--pair", "1,3", "--format", "json", TRIALS]))
        rows = ok(["profile", "--pair", "1,3", "--format", "csv", TRIALS]).splitlines()
        text = ok(["profile", "--pair", "1,3", TRIALS]).splitlines()
        self.assertEqual(rows[0], "from,to,pairs,slope,intercept")
        self.assertEqual(len(rows) - 1, len(j["pieces"]))
        self.assertEqual(len(text) - 2, len(j["pieces"]))
        for row, piece in zip(rows[1:], j["pieces"]):
            f = row.split(",")
            self.assertEqual((float(f[0]), int(f[2]), float(f[3]), float(f[4])),
                             (piece["from"], piece["pairs"], piece["slope"], piece["intercept"]))
        # Trains 1 and 3 (6 and 10 times): all 6 pairs at q = 0, none at the end.
        self.assertEqual((j["pieces"][0]["pairs"], j["pieces"][-1]["pairs"]), (6, 0))
        self.assertEqual(j["pieces"][-1]["intercept"], 16.0)
        with tempfile.TemporaryDirectory() as folder:
            # Trains of 5000 times: beyond the profile's bound of work, refused at once.
            big = Path(folder) / "big.txt"
            big.write_text(("0.5 " * 5000 + "\n") * 2)
            status, out, err = run(["profile", str(big)])
            self.assertEqual((status, out), (1, ""), err)
            self.assertTrue(err.startswith("pointproto: the profile of trains of 5000 and 5000 times is beyond"), err)
        for args, status, first in [
            (["profile", "--shift-cost", "1", TRIALS], 64, "pointproto profile: The following argument"),
            (["profile", "--pair", "1,9", TRIALS], 2, "<command line>:1:20: --pair: there is no train 9"),
            (["profile", "--insert-cost", "-1", TRIALS], 2,
             "<command line>:1:20: --insert-cost: -1 must not be negative"),
            (["profile", CELLS], 2, "examples/data/cells.csv:1:1: 'label' is not a number"),
            (["profile", UNITS], 64, "pointproto profile: the times of examples/data/units.txt carry units"),
        ]:
            with self.subTest(args=args):
                got, out, err = run(args)
                self.assertEqual((got, out), (status, ""), err)
                self.assertTrue(err.startswith(first), err)


class MatrixMemory(unittest.TestCase):
    """A matrix whose output cannot fit the memory the process may have is
    refused before it is allocated (exit 1, saying how much), rather than
    granted and then killed when touched."""

    LIMIT = None if os.environ.get("POINTPROTO_NO_MEMORY_LIMIT") else 1 << 30

    def test_refused_before_allocating(self):
        with tempfile.TemporaryDirectory() as folder:
            many = Path(folder) / "many.txt"
            many.write_text("-\n" * 1000000)  # 5e11 distances: more than any machine holds
            status, out, err = run(["matrix", "--metric", "vp", str(many)])
            self.assertEqual((status, out), (1, ""), err)
            self.assertTrue(err.startswith("pointproto: out of memory: the matrix of 499999500000 distances and "
                                           "its text output need about 32000 GB, more than the "), err)
            if self.LIMIT is None:
                return
            # 20 000 trains: 1.6 GB of distances, beyond an address space of 1 GiB.
            some = Path(folder) / "some.txt"
            some.write_text("-\n" * 20000)
            target = Path(folder) / "d.npy"
            status, out, err = run(["matrix", "--metric", "vp", str(some), "--format", "npy", "-o", str(target)],
                                   limit=self.LIMIT)
            self.assertEqual((status, out), (1, ""), err)
            self.assertEqual(err, "pointproto: out of memory: the matrix of 199990000 distances and its npy output "
                                  "need about 1.59992 GB, more than the 1.07374 GB this process can have; compute "
                                  "it in parts with --against\n")
            self.assertFalse(target.exists())
            # In parts it fits: each of the 20 000 trains against the 7 of trials.txt.
            status, out, err = run(["matrix", "--metric", "vp", "--format", "csv", str(some), "--against", TRIALS],
                                   limit=self.LIMIT)
            self.assertEqual(status, 0, err)
            self.assertEqual(len(out.splitlines()), 1 + 20000 * 7)

    @unittest.skipUnless(os.environ.get("POINTPROTO_BATCH_LIBRARY"), "the library cannot be loaded here")
    def test_the_library_reports_the_address_space_limit(self):
        code = ("import ctypes, resource, sys\n"
                "resource.setrlimit(resource.RLIMIT_AS, (int(sys.argv[2]), int(sys.argv[2])))\n"
                "f = ctypes.CDLL(sys.argv[1]).pointproto_availableMemory\n"
                "f.restype = ctypes.c_uint64\n"
                "print(f())\n")
        # The least of the machine's memory, the control group's limit and the address space.
        machine = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
        group = []
        for line in Path("/proc/self/cgroup").read_text().splitlines():
            _, controllers, path = line.split(":", 2)
            files = ([f"/sys/fs/cgroup{path}/memory.max", "/sys/fs/cgroup/memory.max"] if not controllers else
                     [f"/sys/fs/cgroup/memory{path}/memory.limit_in_bytes",
                      "/sys/fs/cgroup/memory/memory.limit_in_bytes"] if controllers == "memory" else [])
            for name in files:
                try:
                    word = Path(name).read_text().split()[0]
                except (OSError, IndexError):
                    continue
                if word.isdigit():
                    group.append(int(word))
        for limit in (3 << 30, 5 << 30, 1 << 50):
            p = subprocess.run([sys.executable, "-c", code, os.environ["POINTPROTO_BATCH_LIBRARY"], str(limit)],
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(int(p.stdout), min([machine, limit] + group), limit)


class EveryRegistryMetric(unittest.TestCase):
    def test_every_metric_runs_on_a_shipped_file(self):
        """A metric of the registry runs from its file, with no code of the
        command naming it: trains (marked where it needs units) or patterns."""
        for name, options, matrices in registry():
            with self.subTest(metric=name):
                for path in (TRIALS, UNITS, CELLS, TYPES):
                    args = ["distance", "--metric", name, "--format", "json", path]
                    if path == TYPES:
                        args += ["--mark-column", "type"]
                    status, out, err = run(args)
                    if status == 0:
                        self.assertGreaterEqual(json.loads(out)["distance"], 0.0)
                        break
                else:
                    self.fail(f"{name}: no shipped file serves it")
                if matrices:
                    ok(["matrix", "--metric", name, path] + (["--mark-column", "type"] if path == TYPES else []))


if __name__ == "__main__":
    unittest.main()
