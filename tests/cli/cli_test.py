"""Tests of the pointproto command: golden outputs on the shipped example
files, every class of error with its message and exit status, -o, standard
input, progress, and (where the library can be loaded into Python) the
command's results against the library's C routines called through the Python
wrapper.

Environment: POINTPROTO_CLI (the command), POINTPROTO_SOURCE (the source
tree; the command runs there, so paths in the outputs are relative),
POINTPROTO_LIBRARY and POINTPROTO_BATCH_LIBRARY (optional: the libraries
for the comparisons through the Python wrapper and ctypes),
POINTPROTO_NO_MEMORY_LIMIT (set under the sanitizers, which cannot run
under an address-space limit). POINTPROTO_REGENERATE=1 rewrites the golden
files instead of comparing with them.
"""

import ctypes
import json
import math
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = os.environ["POINTPROTO_CLI"]
SOURCE = Path(os.environ["POINTPROTO_SOURCE"])
GOLDEN = SOURCE / "tests" / "cli" / "golden"
TRIALS = "examples/data/trials.txt"
CELLS = "examples/data/cells.csv"


I32, D, S = ctypes.c_int32, ctypes.c_double, ctypes.c_char_p


class Setting(ctypes.Structure):
    _fields_ = [("id", I32), ("name", S), ("type", I32), ("shape", I32), ("defaultValue", D),
                ("defaultFromInput", I32), ("low", D), ("high", D), ("lowInclusive", I32),
                ("highInclusive", I32), ("finite", I32), ("metrics", ctypes.c_uint32),
                ("builders", ctypes.c_uint32), ("help", S)]


class Metric(ctypes.Structure):
    _fields_ = [("id", I32), ("name", S), ("aliases", S), ("items", I32), ("nSettings", I32),
                ("settings", ctypes.POINTER(I32)), ("hasMatching", I32), ("hasMatrices", I32), ("help", S)]


class Builder(ctypes.Structure):
    _fields_ = [("id", I32), ("name", S), ("routine", S), ("items", I32), ("metric", I32),
                ("nSettings", I32), ("settings", ctypes.POINTER(I32)), ("hasMatch", I32), ("help", S)]


def kebab(name):
    return "".join("-" + c.lower() if c.isupper() else c for c in name)


def registry():
    """The library's metrics: (name, [setting names], has matrices), in the
    registry's order; read through the C interface where the library loads,
    else from the command's help (under the sanitizers)."""
    path = os.environ.get("POINTPROTO_BATCH_LIBRARY")
    if not path:
        distance = " ".join(ok(["distance", "--help"]).split())
        matrix = " ".join(ok(["matrix", "--help"]).split())
        names = re.search(r"--metric TEXT:\{([^}]*)\}", distance).group(1).split(",")
        with_matrices = re.search(r"--metric TEXT:\{([^}]*)\}", matrix).group(1).split(",")
        out = []
        for name in names:
            section = distance.split("Settings of each choice:", 1)[1]
            options = re.search(r"(?:^| )" + re.escape(name) + r":((?: --[a-z-]+)*)", section).group(1).split()
            out.append((name, [o[2:] for o in options], name in with_matrices))
        return out
    batch = ctypes.CDLL(path)
    settings = {}
    for k in range(batch.pointproto_settingCount()):
        row = Setting()
        batch.pointproto_settingInfo(k, ctypes.byref(row))
        settings[row.id] = kebab(row.name.decode())
    out = []
    for k in range(batch.pointproto_metricCount()):
        m = Metric()
        batch.pointproto_metricInfo(k, ctypes.byref(m))
        out.append((m.name.decode(), [settings[m.settings[i]] for i in range(m.nSettings)], bool(m.hasMatrices)))
    return out


# The shipped files, each with the options that read it whole.
SHIPPED = [[TRIALS], [CELLS], ["examples/data/units.txt"], ["examples/data/types.csv", "--mark-column", "type"]]


def own_file(metric):
    """The first shipped file a metric takes (its kind of items, and marks
    where it needs them), or None."""
    for path in SHIPPED:
        if run(["distance", "--metric", metric] + path)[0] == 0:
            return path
    return None


def umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def run(args, stdin=None, limit=None):
    """Runs the command in the source tree; returns (status, stdout, stderr)."""
    def preexec():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    p = subprocess.run([CLI] + args, input=stdin, capture_output=True, text=True, cwd=SOURCE,
                       preexec_fn=preexec if limit else None, timeout=120)
    return p.returncode, p.stdout, p.stderr


def ok(args, stdin=None):
    status, out, err = run(args, stdin)
    if status != 0:
        raise AssertionError(f"{args}: exit {status}\n{err}")
    return out


# name, arguments. Each output is compared byte for byte with golden/NAME.
GOLDEN_CASES = [
    ("distance_vp.txt", ["distance", "--metric", "vp", TRIALS, "--matching"]),
    ("distance_msu.csv", ["distance", "--metric", "msu", "--pair", "2,7", "--unmatched-cost", "0.5",
                          "--format", "csv", TRIALS]),
    ("distance_stdist.json", ["distance", "--metric", "stdist", "--insert-cost", "5", "--delete-cost", "5",
                              "--matching", "--format", "json", CELLS]),
    ("distance_optimal.txt", ["distance", "--metric", "optimal", "--insert-cost", "5", "--delete-cost", "5",
                              "--pair", "2,4", "--matching", CELLS]),
    ("matrix_vp.txt", ["matrix", "--metric", "vp", "--shift-cost", "2", TRIALS]),
    ("matrix_stdist.csv", ["matrix", "--metric", "stdist", "--insert-cost", "5", "--delete-cost", "5",
                           "--greedy-only", "0", "--format", "csv", CELLS]),
    ("matrix_msu_against.json", ["matrix", "--metric", "msu", "--threads", "2", TRIALS, "--against", TRIALS,
                                 "--format", "json"]),
    ("prototype_vp.txt", ["prototype", "--method", "vp", "--matching", TRIALS]),
    ("prototype_msu.json", ["prototype", "--method", "msu", "--cand-gap", "0.01", "--matching", "--format",
                            "json", TRIALS]),
    ("prototype_grid.csv", ["prototype", "--method", "grid", "--insert-cost", "5", "--delete-cost", "5",
                            "--format", "csv", CELLS]),
    ("prototype_grid_matching.txt", ["prototype", "--method", "grid", "--insert-cost", "5", "--delete-cost",
                                     "5", "--matching", CELLS]),
    ("prototype_marginal.json", ["prototype", "--method", "marginal", "--insert-cost", "5", "--delete-cost",
                                 "5", "--matching", "--format", "json", CELLS]),
]


class Golden(unittest.TestCase):
    def test_outputs_match_the_golden_files(self):
        regenerate = os.environ.get("POINTPROTO_REGENERATE") == "1"
        for name, args in GOLDEN_CASES:
            with self.subTest(name=name):
                out = ok(args)
                path = GOLDEN / name
                if regenerate:
                    path.write_text(out)
                else:
                    self.assertEqual(out, path.read_text(), f"pointproto {' '.join(args)}")

    def test_help_of_every_subcommand_shows_its_usage_and_an_example_that_runs(self):
        for sub in ["distance", "matrix", "prototype", "profile"]:
            with self.subTest(sub=sub):
                out = ok([sub, "--help"])
                self.assertIn(f"Usage: pointproto {sub} " + ("[" if sub == "profile" else "--"), out)
                examples = [l.strip() for l in out.splitlines() if l.strip().startswith("pointproto ")]
                self.assertTrue(examples)
                for example in examples:
                    args = example.split()[1:]
                    with tempfile.TemporaryDirectory() as folder:
                        # An example may write a file: keep it out of the tree.
                        args = [str(Path(folder) / a) if i > 0 and args[i - 1] == "-o" else a
                                for i, a in enumerate(args)]
                        ok(args)
        self.assertIn("Usage: pointproto distance|matrix|prototype", ok(["--help"]))

    def test_the_readme_examples_run(self):
        readme = (SOURCE / "README.md").read_text()
        section = readme.split("## The command-line tool", 1)[1].split("\n## ", 1)[0]
        examples = [l.split()[1:] for l in section.splitlines() if l.startswith("pointproto ")]
        self.assertGreaterEqual(len(examples), 5)
        for args in examples:
            with self.subTest(args=args):
                ok(args)
        self.assertEqual(ok(["--version"]).strip(), "pointproto 0.1.0")


def usage(sub):
    return {"distance": "Usage: pointproto distance --metric",
            "matrix": "Usage: pointproto matrix --metric",
            "prototype": "Usage: pointproto prototype --method",
            "": "Usage: pointproto distance|matrix|prototype"}[sub]


# arguments, standard input, exit status, first line of standard error.
ERRORS = [
    # Spike-train text.
    (["distance", "--metric", "vp", "-"], "0.1 0.2\n0.3 abc 0.5\n", 2, "<stdin>:2:5: 'abc' is not a number"),
    (["distance", "--metric", "vp", "-"], "0.1 nan\n0.2\n", 2, "<stdin>:1:5: 'nan': NaN is not allowed"),
    (["distance", "--metric", "vp", "-"], "0.1\n  -inf 2\n", 2,
     "<stdin>:2:3: '-inf': infinite values are not allowed"),
    (["distance", "--metric", "vp", "-"], "1e999\n2\n", 2,
     "<stdin>:1:1: '1e999' is too large (infinite values are not allowed)"),
    (["distance", "--metric", "vp", "-"], "1 - 2\n3\n", 2,
     "<stdin>:1:3: '-' (an empty train) must stand alone on its line"),
    (["distance", "--metric", "vp", "-"], "1,,2\n3\n", 2, "<stdin>:1:3: two commas with no time between them"),
    (["distance", "--metric", "vp", "-"], "1, 2,\n3\n", 2, "<stdin>:1:5: a comma with no time after it"),
    (["distance", "--metric", "vp", "-"], "1 2\n", 2,
     "<stdin>:2:1: a distance needs two trains, and <stdin> holds 1 train"),
    # Pattern CSV.
    (["distance", "--metric", "stdist", "-"], "name,x\nA,1\nB,2\n", 2,
     "<stdin>:1:1: no label column 'label' in the header (columns: name, x); name it with --label-column"),
    (["distance", "--metric", "stdist", "-"], "label,x,y\nA,1,2\nB,3\n", 2,
     "<stdin>:3:4: this row has 2 fields, the header 3"),
    (["distance", "--metric", "stdist", "-"], "label,x,y\nA,1,2,7\nB,3,4\n", 2,
     "<stdin>:2:7: this row has 4 fields, the header 3"),
    (["distance", "--metric", "stdist", "-"], "label,x,y\nA,1,2\nB, 3,4x\n", 2,
     "<stdin>:3:6: '4x' is not a number (column 'y')"),
    (["distance", "--metric", "stdist", "-"], "label,x\nA,NaN\nB,1\n", 2,
     "<stdin>:2:3: 'NaN': NaN is not allowed (column 'x')"),
    (["distance", "--metric", "stdist", "-"], "label,x\nA,\nB,1\n", 2,
     "<stdin>:2:3: empty field where a number belongs (column 'x')"),
    (["distance", "--metric", "stdist", "--columns", "x,z", "-"], "label,x,y\nA,1,2\nB,3,4\n", 2,
     "<stdin>:1:1: no column 'z' in the header (columns: label, x, y), named by --columns"),
    (["distance", "--metric", "stdist", "-"], "label,x\n\"A,1\nB,1\n", 2,
     "<stdin>:2:1: quoted field without its closing quote"),
    (["distance", "--metric", "stdist", "-"], "label,x,x\nA,1,2\n", 2,
     "<stdin>:1:9: column name 'x' appears twice in the header"),
    (["distance", "--metric", "vp", "--input", "csv", "-"], "label,x,y\nA,1,2\nB,3,4\n", 2,
     "<stdin>:1:1: --metric vp works on spike trains, one coordinate, and the input has 2 (choose one with --columns)"),
    # Settings and pair, located on the command line.
    (["distance", "--metric", "vp", "--insert-cost", "-1", TRIALS], None, 2,
     "<command line>:1:33: --insert-cost: -1 must not be negative"),
    (["distance", "--metric", "stdist", "--delete-cost=nan", CELLS], None, 2,
     "<command line>:1:37: --delete-cost: nan must be a finite number"),
    (["prototype", "--method", "marginal", "--lattice-sizes", "3,0", CELLS], None, 2,
     "<command line>:1:40: --lattice-sizes: value 2 (0) must be a whole number from 1 to 2147483647"),
    (["prototype", "--method", "marginal", "--max-lattice", "8", CELLS], None, 2,
     "<command line>:1:40: the search lattice would hold 9 points, more than --max-lattice (8) allows"),
    (["prototype", "--method", "grid", "--max-candidates", "840", CELLS], None, 2,
     "<command line>:1:36: the candidate grid would hold 841 points, more than --max-candidates (840) allows"),
    (["distance", "--metric", "stdist", "--greedy-only", "2", CELLS], None, 2,
     "<command line>:1:37: --greedy-only: 2 must be 0 or 1"),
    (["distance", "--metric", "stdist", "--dim-weights", "1,2,3", CELLS], None, 2,
     "<command line>:1:37: --dim-weights: has 3 values, the input has 2 coordinates (give one value, or one per coordinate)"),
    (["prototype", "--method", "vp", "--pattern-weights", "1,2", TRIALS], None, 2,
     "<command line>:1:34: --pattern-weights: has 2 values, the input has 7 trains (give one value, or one per train)"),
    (["distance", "--metric", "optimal", "--insert-cost", "1e308", "--delete-cost", "1e308", CELLS], None, 2,
     "<command line>:1:38: --insert-cost: with these costs, weights and coordinates the sums overflow a double"),
    (["distance", "--metric", "stdist", "--dim-weights", "0", "-"], "label,x\nA,-1e308\nB,1e308\n", 2,
     "<stdin>:1:1: with these coordinates, costs and weights the sums overflow a double"),
    (["distance", "--metric", "vp", "--pair", "1,9", TRIALS], None, 2,
     "<command line>:1:33: --pair: there is no train 9: examples/data/trials.txt holds 7 trains"),
    (["distance", "--metric", "vp", "--pair", "0,1", TRIALS], None, 2,
     "<command line>:1:33: --pair: there is no train 0: examples/data/trials.txt holds 7 trains"),
    (["distance", "--metric", "stdist", "--pair", "B,Z", CELLS], None, 2,
     "<command line>:1:37: --pair: no pattern is labelled 'Z' in examples/data/cells.csv (labels: A, B, C, D)"),
    (["distance", "--metric", "stdist", "--columns", "x", "y", CELLS], None, 64,
     "pointproto distance: The following argument was not expected: examples/data/cells.csv (a list option takes "
     "its values as one argument, separated by commas: --columns x,y)"),
    (["matrix", "--metric", "vp", "--format", "npy", TRIALS], None, 64,
     "pointproto matrix: --format npy writes a binary file and its settings beside it: give -o FILE.npy"),
    (["matrix", "--metric", "vp", "--format", "npy", TRIALS, "-o", "/dev/null"], None, 64,
     "pointproto matrix: --format npy writes a binary file and its settings beside it: give -o FILE.npy"),
    (["distance", "--metric", "vp", "examples/data/no_such_file.txt"], None, 2,
     "examples/data/no_such_file.txt: cannot open: No such file or directory"),
    # Usage errors.
    (["distance", TRIALS], None, 64, "pointproto distance: --metric is required"),
    (["distance", "--metric", "hamming", TRIALS], None, 64,
     lambda: "pointproto distance: --metric: hamming not in {" + ",".join(n for n, _, _ in registry()) + "}"),
    (["matrix", "--metric", "hamming", TRIALS], None, 64,
     lambda: "pointproto matrix: --metric: hamming not in {" + ",".join(n for n, _, m in registry() if m) + "}"),
    (["matrix", "--metric", "vp", "--no-such-option", TRIALS], None, 64,
     "pointproto matrix: The following argument was not expected: --no-such-option"),
    (["distance", "--metric", "vp", "--unmatched-cost", "2", TRIALS], None, 64,
     lambda: "pointproto distance: --unmatched-cost is not a setting of --metric vp (its settings: " +
     ", ".join("--" + o for o in dict((n, s) for n, s, _ in registry())["vp"]) + ")"),
    (["prototype", "--method", "grid", "--search-depth", "2", CELLS], None, 64,
     "pointproto prototype: --search-depth is not a setting of --method grid"),
    (["distance", "--metric", "vp", "--pair", "1", TRIALS], None, 64,
     "pointproto distance: --pair takes two numbers separated by a comma, as in --pair 1,3"),
    (["matrix", "--metric", "vp", "-", "--against", "-"], "1\n", 64,
     "pointproto matrix: standard input can be read only once (FILE and --against)"),
    (["distance", "--metric", "vp", "--shift-cost", "abc", TRIALS], None, 64,
     "pointproto distance: Could not convert: --shift-cost = abc"),
    ([], None, 64, "pointproto: A subcommand is required"),
    # Numbers are decimal in options as in files.
    (["distance", "--metric", "vp", "--shift-cost", "0x10", TRIALS], None, 64,
     "pointproto distance: --shift-cost: '0x10' is not a decimal number (hexadecimal is not read)"),
    (["distance", "--metric", "stdist", "--dim-weights", "1,-0X2", CELLS], None, 64,
     "pointproto distance: --dim-weights: '-0X2' is not a decimal number (hexadecimal is not read)"),
    (["matrix", "--metric", "vp", "--threads", "0x2", TRIALS], None, 64,
     "pointproto matrix: --threads: '0x2' is not a whole decimal number"),
    (["distance", "--metric", "vp", "-"], "0.5 0x10\n1\n", 2,
     "<stdin>:1:5: '0x10' is not a decimal number (hexadecimal is not read)"),
    (["distance", "--metric", "stdist", "-"], "label,x\nA,0x1p3\nB,1\n", 2,
     "<stdin>:2:3: '0x1p3' is not a decimal number (hexadecimal is not read) (column 'x')"),
]


class Errors(unittest.TestCase):
    def test_each_error_class_gives_its_message_and_status(self):
        for args, stdin, status, first in ERRORS:
            with self.subTest(args=args):
                if callable(first):
                    first = first()
                got, out, err = run(args, stdin)
                self.assertEqual(got, status, err)
                self.assertEqual(out, "")
                lines = err.splitlines()
                self.assertTrue(lines[0].startswith(first), f"\n{lines[0]}\n{first}")
                if status == 64:
                    sub = args[0] if args and args[0] in ("distance", "matrix", "prototype") else ""
                    self.assertTrue(lines[1].startswith(usage(sub)), err)
                else:
                    self.assertEqual(len(lines), 1, err)

    def test_out_of_memory_is_reported(self):
        # Two patterns of 100 000 points: stdist's cost table alone would take
        # 80 GB, refused under a 2 GB address-space limit (under the
        # sanitizers by their allocation cap of 64 GB instead).
        rows = ["label,x"] + [f"{'A' if i % 2 else 'B'},{i % 997}" for i in range(200000)]
        with tempfile.NamedTemporaryFile("w", suffix=".csv") as f:
            f.write("\n".join(rows) + "\n")
            f.flush()
            limit = None if os.environ.get("POINTPROTO_NO_MEMORY_LIMIT") else 2 << 30
            status, out, err = run(["distance", "--metric", "stdist", f.name], limit=limit)
        self.assertEqual(status, 1, err)
        self.assertEqual(out, "")
        # (The sanitizers print a warning of their own before it.)
        self.assertEqual(err.splitlines()[-1],
                         "pointproto: out of memory: the input needs more working memory than could be had")


class EveryMetricAndSubcommand(unittest.TestCase):
    """Every metric and method on both example files, with and without
    --matching: the command never dies of a signal, the distance is the same
    with and without the matching, and a file of the wrong kind is bad input."""

    def test_distance_with_and_without_the_matching(self):
        for metric, _, _ in registry():
            own = own_file(metric)
            self.assertIsNotNone(own, f"no shipped file serves {metric}")
            for path in SHIPPED:
                for pair in (["--pair", "1,2"], ["--pair", "2,1"], ["--pair", "3,3"]):
                    with self.subTest(metric=metric, path=path, pair=pair):
                        args = ["distance", "--metric", metric, "--format", "json"] + pair + path
                        status, out, err = run(args)
                        if status != 0 or path != own:
                            # Bad input (2), or marks the metric needs or does not read (64), or
                            # another file it takes (optimal: with and without marks).
                            self.assertIn(status, (0, 2, 64) if path != own else (0,), err)
                        if status != 0:
                            continue
                        plain = json.loads(out)
                        status, out, err = run(args + ["--matching"])
                        if status == 64:
                            self.assertIn("gives a distance without a matching", err)
                            continue
                        matched = json.loads(out)
                        self.assertEqual(plain["distance"], matched["distance"])
                        self.assertEqual(len(matched["match1"]), matched["first"]["points"])
                        if pair == ["--pair", "3,3"]:
                            self.assertEqual(matched["match1"], list(range(matched["first"]["points"])))

    def test_matrix_and_prototype_run_on_their_files(self):
        cases = [["matrix", "--metric", m] + own_file(m) for m, _, matrices in registry() if matrices]
        cases += [["prototype", "--method", m, p] + extra for m, p in
                  (("vp", TRIALS), ("msu", TRIALS), ("grid", CELLS), ("marginal", CELLS))
                  for extra in ([], ["--matching"])]
        for args in cases:
            with self.subTest(args=args):
                ok(args)


def numpy_or_skip():
    try:
        import numpy
    except ImportError:
        raise unittest.SkipTest("numpy is not installed for this Python")
    return numpy


class FilesAndItems(unittest.TestCase):
    def test_blank_lines_skipped_or_empty_trains(self):
        text = "# PySpike's convention\n0.1 0.2\n\n0.3\n  \n\n0.4 0.9\n"
        args = ["matrix", "--metric", "vp", "--format", "json", "-"]
        empty = json.loads(ok(args + ["--blank-lines", "empty"], stdin=text))
        dashes = json.loads(ok(args, stdin=text.replace("\n\n", "\n-\n").replace("\n  \n", "\n-\n")
                               .replace("\n\n", "\n-\n")))
        self.assertEqual(empty["input"]["items"], 6)
        self.assertEqual(empty["condensed"], dashes["condensed"])
        skipped = json.loads(ok(args, stdin=text))
        self.assertEqual(skipped, json.loads(ok(args + ["--blank-lines", "skip"], stdin=text)))
        self.assertEqual(skipped["condensed"], json.loads(ok(args, stdin="0.1 0.2\n0.3\n0.4 0.9\n"))["condensed"])
        # The line numbers of messages count the blank lines.
        status, _, err = run(args + ["--blank-lines", "empty"], stdin="1\n\n2 x\n")
        self.assertEqual((status, err), (2, "<stdin>:3:3: 'x' is not a number\n"))

    def test_unsorted_trains_are_sorted_and_matchings_given_back_in_file_order(self):
        rng = random.Random(7)
        trains = [rng.sample([k / 8 for k in range(40)], rng.randint(0, 9)) for _ in range(6)]
        shuffled = "".join((" ".join(map(str, t)) or "-") + "\n" for t in trains)
        ordered = "".join((" ".join(map(str, sorted(t))) or "-") + "\n" for t in trains)
        for metric in ("vp", "msu"):
            with self.subTest(metric=metric):
                args = ["matrix", "--metric", metric, "--format", "json", "-"]
                self.assertEqual(json.loads(ok(args, stdin=shuffled))["condensed"],
                                 json.loads(ok(args, stdin=ordered))["condensed"])
        for a in range(1, 7):
            b = a % 6 + 1
            args = ["distance", "--metric", "vp", "--matching", "--format", "json", "--pair", f"{a},{b}", "-"]
            got, want = json.loads(ok(args, stdin=shuffled)), json.loads(ok(args, stdin=ordered))
            self.assertEqual(got["distance"], want["distance"])
            ta, tb = trains[a - 1], trains[b - 1]
            pairs = lambda m, x, y: sorted((x[i], y[k]) for i, k in enumerate(m) if k >= 0)
            self.assertEqual(pairs(got["match1"], ta, tb), pairs(want["match1"], sorted(ta), sorted(tb)))
            self.assertEqual(pairs(got["match2"], tb, ta), pairs(want["match2"], sorted(tb), sorted(ta)))

    def test_pair_by_label_or_by_number(self):
        args = ["distance", "--metric", "stdist", "--matching", "--format", "json", CELLS]
        self.assertEqual(ok(args + ["--pair", "B,D"]), ok(args + ["--pair", "2,4"]))
        self.assertEqual(ok(args + ["--pair", "D,1"]), ok(args + ["--pair", "4,A"]))
        # A label may hold a comma: the split that names two items is taken.
        text = 'label,x\n"a,b",1\nc,2\n"c,d",3.5\n'
        j = json.loads(ok(["distance", "--metric", "stdist", "--format", "json", "--pair", "a,b,c,d", "-"],
                          stdin=text))
        self.assertEqual((j["first"]["name"], j["second"]["name"], j["distance"]), ("a,b", "c,d", 2.0))

    def test_columns_as_one_list(self):
        args = ["distance", "--metric", "stdist", "--format", "json"]
        xy = json.loads(ok(args + ["--columns", "x,y", CELLS]))
        yx = json.loads(ok(args + [CELLS, "--columns=y,x"]))
        self.assertEqual((xy["input"]["coordinates"], yx["input"]["coordinates"]), (["x", "y"], ["y", "x"]))
        self.assertEqual(xy["distance"], yx["distance"])

    def test_npy_matrices_and_their_settings(self):
        np = numpy_or_skip()
        with tempfile.TemporaryDirectory() as folder:
            for extra, key in (([], "condensed"), (["--against", TRIALS], "matrix")):
                with self.subTest(key=key):
                    args = ["matrix", "--metric", "vp", "--shift-cost", "2", TRIALS] + extra
                    target = str(Path(folder) / f"{key}.npy")
                    self.assertEqual(ok(args + ["--format", "npy", "-o", target]), "")
                    j = json.loads(ok(args + ["--format", "json"]))
                    array = np.load(target)
                    self.assertEqual(array.dtype, np.float64)
                    self.assertEqual(array.tolist(), j[key])
                    side = json.loads(Path(target + ".json").read_text())
                    self.assertEqual(side["array"], {"file": f"{key}.npy",
                                                     "layout": "condensed" if not extra else "rows x columns",
                                                     "shape": list(array.shape), "dtype": "<f8"})
                    for k in ("metric", "settings", "rows", "input"):
                        self.assertEqual(side[k], j[k])
            self.assertEqual(sorted(os.listdir(folder)),
                             ["condensed.npy", "condensed.npy.json", "matrix.npy", "matrix.npy.json"])


class DirectSums(unittest.TestCase):
    """Distances are the direct sum of the matching the command prints: the
    pair costs of the matched points (first pattern's points ascending), then
    the unmatched points of the first at --delete-cost, then those of the
    second at --insert-cost; no digits lost at large costs, and exactly 0 for
    an item against itself."""

    TEXT = "label,x,y\nP,0,0\nP,1,1\nP,2,0.5\nQ,0.1,0.1\nQ,1.5,1\n"

    def test_large_costs_keep_their_digits(self):
        points = {"P": [(0, 0), (1, 1), (2, 0.5)], "Q": [(0.1, 0.1), (1.5, 1)]}
        for metric in ("stdist", "optimal"):
            for cost in ("1", "1e9", "1e15", "1e17"):
                with self.subTest(metric=metric, cost=cost):
                    # A large insert cost: every point of the second pattern is
                    # matched, the odd point of the first left at delete cost 1.
                    j = json.loads(ok(["distance", "--metric", metric, "--insert-cost", cost,
                                       "--matching", "--format", "json", "-"], stdin=self.TEXT))
                    total = 0.0
                    for i, k in enumerate(j["match1"]):
                        if k >= 0:
                            (x1, y1), (x2, y2) = points["P"][i], points["Q"][k]
                            total += math.sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2))
                    total += j["match1"].count(-1) * 1.0
                    total += j["match2"].count(-1) * float(cost)
                    self.assertEqual(j["distance"], total)
                    if cost != "1":
                        self.assertEqual(j["distance"], 1.6414213562373097)

    def test_an_item_against_itself_is_zero(self):
        for metric, options, matrices in registry():
            path = own_file(metric)
            count = json.loads(ok(["distance", "--metric", metric, "--format", "json"] + path))["input"]["items"]
            cost = [["--" + o, "0.05"] for o in ("insert-cost", "unmatched-cost") if o in options][:1]
            for k in range(1, count + 1):
                with self.subTest(metric=metric, item=k):
                    j = json.loads(ok(["distance", "--metric", metric, "--pair", f"{k},{k}", "--format", "json"] +
                                      sum(cost, []) + path))
                    self.assertEqual(j["distance"], 0.0)
            if matrices:
                square = json.loads(ok(["matrix", "--metric", metric, "--format", "json"] + path +
                                       ["--against"] + path))
                self.assertEqual([square["matrix"][i][i] for i in range(count)], [0.0] * count)


class SizesFromTheInput(unittest.TestCase):
    """Settings and inputs that could ask for unbounded memory are bounded by
    what the input can use, under an address-space limit of 1 GiB."""

    LIMIT = None if os.environ.get("POINTPROTO_NO_MEMORY_LIMIT") else 1 << 30

    def test_size_settings_are_bounded_by_the_collection(self):
        # trials.txt holds 50 times, cells.csv 29 points: a setting of 2^31 - 1
        # gives the prototype of a setting equal to that number.
        for method, option, path, points in (("vp", "--max-proto", TRIALS, 50), ("msu", "--max-proto", TRIALS, 50),
                                             ("marginal", "--max-pattern-size", CELLS, 29)):
            with self.subTest(method=method):
                base = ["prototype", "--method", method, "--insert-cost", "0.25", "--delete-cost", "0.25",
                        "--matching", "--format", "json", path]
                if method == "msu":
                    base.remove("--delete-cost")
                    base.remove("0.25")
                status, out, err = run(base + [option, "2147483647"], limit=self.LIMIT)
                self.assertEqual(status, 0, err)
                huge, bounded = json.loads(out), json.loads(ok(base + [option, str(points)]))
                for key in ("size", "objective", "prototype", "matching"):
                    self.assertEqual(huge[key], bounded[key])

    def test_an_endless_line_is_refused_at_the_cap(self):
        status, out, err = run(["distance", "--metric", "vp", "/dev/zero"], limit=self.LIMIT)
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err, "/dev/zero:1:1: line 1 is longer than 67108864 bytes, the longest line the command "
                              "reads\n")
        # A line at the cap is read; one byte more is refused, with its number.
        line = "1" + " " * ((1 << 26) - 1)
        status, out, err = run(["matrix", "--metric", "vp", "-"], stdin=f"0\n{line}\n2\n", limit=self.LIMIT)
        self.assertEqual(status, 0, err)
        status, out, err = run(["matrix", "--metric", "vp", "-"], stdin=f"0\n{line} \n2\n", limit=self.LIMIT)
        self.assertEqual(err, "<stdin>:2:1: line 2 is longer than 67108864 bytes, the longest line the command "
                              "reads\n")

    def test_whole_numbers_with_leading_zeros_are_decimal(self):
        self.assertEqual(json.loads(ok(["matrix", "--metric", "vp", "--threads", "010", "--format", "json",
                                        TRIALS]))["threads"], 10)


class OutputFile(unittest.TestCase):
    def test_output_file_is_written_whole_and_only_on_success(self):
        with tempfile.TemporaryDirectory() as folder:
            target = Path(folder) / "m.csv"
            args = ["matrix", "--metric", "vp", TRIALS, "--format", "csv"]
            self.assertEqual(ok(args + ["-o", str(target)]), "")
            self.assertEqual(target.read_text(), ok(args))
            self.assertEqual(os.listdir(folder), ["m.csv"])
            self.assertEqual(target.stat().st_mode & 0o777, 0o666 & ~umask())

            # Failures of every kind leave the file as it was and no temporary file.
            target.write_text("keep me\n")
            before = target.stat().st_mtime_ns
            for bad in (["--insert-cost", "-2"], ["--no-such-option"], ["--unmatched-cost", "1"]):
                with self.subTest(bad=bad):
                    status, _, _ = run(args + bad + ["-o", str(target)])
                    self.assertNotEqual(status, 0)
                    self.assertEqual(target.read_text(), "keep me\n")
                    self.assertEqual(target.stat().st_mtime_ns, before)
                    self.assertEqual(os.listdir(folder), ["m.csv"])
            status, _, _ = run(["matrix", "--metric", "vp", "-", "-o", str(target)], stdin="1 2\n3 x\n")
            self.assertEqual(status, 2)
            self.assertEqual(target.read_text(), "keep me\n")
            self.assertEqual(os.listdir(folder), ["m.csv"])

    def test_unwritable_output_is_reported(self):
        status, out, err = run(["distance", "--metric", "vp", TRIALS, "-o", "/nonexistent-folder/d.txt"])
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith("pointproto: /nonexistent-folder/d.txt: cannot create a temporary file"), err)


class StandardInput(unittest.TestCase):
    def test_standard_input_reads_like_the_file(self):
        for args, path in [(["matrix", "--metric", "vp"], TRIALS),
                           (["prototype", "--method", "grid", "--insert-cost", "5", "--delete-cost", "5"], CELLS)]:
            with self.subTest(args=args):
                text = (SOURCE / path).read_text()
                from_file = ok(args + ["--format", "csv", path])
                self.assertEqual(ok(args + ["--format", "csv", "-"], stdin=text), from_file)
                # Commas, tabs, CRLF line ends and quoted labels read the same.
                if path == TRIALS:
                    variant = text.replace(" ", ",\t").replace("\n", "\r\n")
                else:
                    variant = "".join(f'"{l.split(",", 1)[0]}", {l.split(",", 1)[1]}' if l else ""
                                      for l in text.splitlines(keepends=True))
                self.assertEqual(ok(args + ["--format", "csv", "-"], stdin=variant), from_file)

    def test_labels_and_columns_by_name(self):
        text = "y,name,x\n2,p q,1\n4,\"r,s\",3\n6,p q,5\n"
        out = ok(["distance", "--metric", "stdist", "--label-column", "name", "--columns", "x,y",
                  "--insert-cost", "2", "--delete-cost", "2",
                  "--matching", "--format", "json", "-"], stdin=text)
        j = json.loads(out)
        self.assertEqual(j["input"]["coordinates"], ["x", "y"])
        self.assertEqual((j["first"]["name"], j["first"]["points"]), ("p q", 2))
        self.assertEqual((j["second"]["name"], j["second"]["points"]), ("r,s", 1))
        # (1,2) and (5,6) against (3,4): one pair at sqrt(8), one point unmatched.
        self.assertEqual(j["distance"], 8 ** 0.5 + 2)

    def test_empty_train_and_comments(self):
        out = ok(["distance", "--metric", "vp", "--format", "json", "--matching", "-"],
                 stdin="# first\n\n  -  \n0.5 1.5\n")
        j = json.loads(out)
        self.assertEqual((j["first"]["points"], j["second"]["points"], j["distance"]), (0, 2, 2.0))
        self.assertEqual((j["match1"], j["match2"]), ([], [-1, -1]))


class Progress(unittest.TestCase):
    def test_progress_goes_to_standard_error_only(self):
        for args in (["matrix", "--metric", "vp", TRIALS], ["prototype", "--method", "vp", TRIALS]):
            with self.subTest(args=args):
                status, out, err = run(args + ["--progress"])
                self.assertEqual(status, 0)
                self.assertEqual(out, ok(args))
                self.assertIn("progress: ", err)
                self.assertIn("done in", err.splitlines()[-1])
        status, out, err = run(["matrix", "--metric", "vp", TRIALS, "--progress"])
        self.assertIn("21 of 21 pairs (100%)", err)
        # The builder tells the observer of each added time: 8 of at most 10.
        status, out, err = run(["prototype", "--method", "vp", TRIALS, "--progress"])
        self.assertTrue(err.splitlines()[-1].startswith("progress: 8 of at most 10 times (80%), done in"), err)
        self.assertEqual(run(["matrix", "--metric", "vp", TRIALS])[2], "")


@unittest.skipUnless(os.environ.get("POINTPROTO_LIBRARY"), "the library cannot be loaded here")
class AgainstTheLibrary(unittest.TestCase):
    """The command's results equal the C routines' on the same data, called
    through the Python wrapper (a separate route: the C entry points with
    their own layouts, and no progress observer)."""

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, str(SOURCE / "hosts" / "python"))
        from pointproto import raw  # the routines one to one
        cls.pp = raw

    def trains_file(self, folder, seed):
        # Small integer times: ties everywhere.
        rng = random.Random(seed)
        trains = [sorted(rng.randint(0, 12) for _ in range(rng.randint(0, 7))) for _ in range(6)]
        path = Path(folder) / f"trains{seed}.txt"
        path.write_text("".join((" ".join(map(str, t)) or "-") + "\n" for t in trains))
        return str(path), [[float(x) for x in t] for t in trains]

    def cells_file(self, folder, seed):
        rng = random.Random(seed)
        rows = [(rng.choice("PQRS"), rng.randint(0, 6), rng.randint(0, 6)) for _ in range(rng.randint(6, 24))]
        path = Path(folder) / f"cells{seed}.csv"
        path.write_text("label,x,y\n" + "".join(f"{l},{x},{y}\n" for l, x, y in rows))
        names = []
        for l, _, _ in rows:
            if l not in names:
                names.append(l)
        return str(path), [(float(x), float(y)) for _, x, y in rows], [names.index(l) + 1 for l, _, _ in rows], names

    def test_matrices_equal_the_single_routines(self):
        pp = self.pp
        with tempfile.TemporaryDirectory() as folder:
            for seed in range(8):
                path, trains = self.trains_file(folder, seed)
                pairs = [(i, j) for i in range(len(trains)) for j in range(i + 1, len(trains))]
                got = json.loads(ok(["matrix", "--metric", "vp", "--shift-cost", "0.5", "--insert-cost", "2",
                                     "--format", "json", path]))["condensed"]
                self.assertEqual(got, [pp.vpAlg(trains[i], trains[j], shiftCost=0.5, insertCost=2).dist
                                       for i, j in pairs])
                got = json.loads(ok(["matrix", "--metric", "msu", "--shift-cost", "0.25", "--format", "json",
                                     path, "--against", path]))["matrix"]
                self.assertEqual(got, [[pp.msuDist(a, b, shiftCost=0.25).dist for b in trains] for a in trains])

                path, points, labels, names = self.cells_file(folder, seed)
                patterns = [[p for p, l in zip(points, labels) if l == k + 1] for k in range(len(names))]
                settings = dict(insertCost=2.5, deleteCost=1.5, searchDepth=seed % 3, greedyOnly=seed % 2,
                                dimWeights=[1, 0.5], dimKinds=[1, seed % 2], power=1 + seed % 2)
                got = json.loads(ok(["matrix", "--metric", "stdist", "--insert-cost", "2.5", "--delete-cost",
                                     "1.5", "--search-depth", str(seed % 3), "--greedy-only", str(seed % 2),
                                     "--dim-weights", "1,0.5", "--dim-kinds", f"1,{seed % 2}", "--power",
                                     str(1 + seed % 2), "--format", "json", path]))["condensed"]
                want = [pp.stdist(patterns[i], patterns[j], **settings).dist
                        for i in range(len(patterns)) for j in range(i + 1, len(patterns))]
                self.assertEqual(got, want)

    def test_prototypes_equal_the_builders(self):
        pp = self.pp
        with tempfile.TemporaryDirectory() as folder:
            for seed in range(6):
                path, trains = self.trains_file(folder, 100 + seed)
                for method, build in (("vp", pp.vpProto), ("msu", pp.msuProto)):
                    j = json.loads(ok(["prototype", "--method", method, "--insert-cost", "1.5", "--tolerance",
                                       "0.25", "--matching", "--format", "json", path]))
                    want = build(trains, insertCost=1.5, tolerance=0.25)
                    self.assertEqual((j["prototype"], j["objective"]), (want.proto, want.objective))
                    # The matching prices at the objective: pairs by their time
                    # difference, every unmatched time at its cost (msuProto
                    # prices an unmatched prototype time at insertCost too).
                    unmatchedProto = 1.0 if method == "vp" else 1.5
                    total = 0.0
                    for train, m in zip(trains, j["matching"]):
                        used = [k for k in m["proto"] if k >= 0]
                        self.assertEqual(len(used), len(set(used)))
                        total += sum(abs(t - j["prototype"][k]) if k >= 0 else 1.5
                                     for t, k in zip(train, m["proto"]))
                        total += (len(j["prototype"]) - len(used)) * (unmatchedProto if train else 1.0)
                    self.assertAlmostEqual(total, want.objective, places=9)

                path, points, labels, names = self.cells_file(folder, 100 + seed)
                j = json.loads(ok(["prototype", "--method", "grid", "--insert-cost", "3", "--dim-tolerance",
                                   "0.5,1", "--matching", "--format", "json", path]))
                want = pp.kernProto(points=points, labels=labels, nPatterns=len(names), insertCost=3,
                                    dimTolerance=[0.5, 1])
                self.check_pattern_prototype(j, want, labels)
                j = json.loads(ok(["prototype", "--method", "marginal", "--insert-cost", "3", "--lattice-sizes",
                                   "3,4", "--search-depth", "1", "--matching", "--format", "json", path]))
                want = pp.margPT(points=points, labels=labels, nPatterns=len(names), insertCost=3,
                                 latticeSizes=[3, 4], searchDepth=1)
                self.check_pattern_prototype(j, want, labels)

    def test_optimal_distance_equals_the_batch_routine(self):
        batch = ctypes.CDLL(os.environ["POINTPROTO_BATCH_LIBRARY"])
        batch.pointproto_optimalDistance.restype = ctypes.c_int32
        D, I32, I64 = ctypes.c_double, ctypes.c_int32, ctypes.c_int64
        with tempfile.TemporaryDirectory() as folder:
            for seed in range(8):
                path, points, labels, names = self.cells_file(folder, 200 + seed)
                patterns = [[p for p, l in zip(points, labels) if l == k + 1] for k in range(len(names))]
                args = ["--insert-cost", "2.5", "--delete-cost", "1.5", "--dim-weights", "1,0.5", "--power",
                        str(1 + seed % 2)]
                matrix = json.loads(ok(["matrix", "--metric", "optimal"] + args + ["--format", "json", path]))
                k = 0
                for a in range(len(patterns)):
                    for b in range(a + 1, len(patterns)):
                        p1, p2 = patterns[a], patterns[b]
                        col = lambda pts: (D * (2 * len(pts)))(*([x for x, _ in pts] + [y for _, y in pts]))
                        m1, m2, dist = (I32 * len(p1))(), (I32 * len(p2))(), D()
                        status = batch.pointproto_optimalDistance(
                            col(p1), I64(len(p1)), col(p2), I64(len(p2)), I32(2), (D * 2)(1, 0.5), None,
                            D(1 + seed % 2), D(2.5), D(1.5), m1, m2, ctypes.byref(dist), None, I64(0))
                        self.assertEqual(status, 0)
                        j = json.loads(ok(["distance", "--metric", "optimal", "--pair", f"{a + 1},{b + 1}",
                                           "--matching", "--format", "json"] + args + [path]))
                        # The same matching; its cost summed directly, where the
                        # routine sums in its own order: equal but for rounding.
                        self.assertEqual((j["match1"], j["match2"]), (list(m1), list(m2)))
                        self.assertAlmostEqual(j["distance"], dist.value, delta=1e-12 * max(1.0, dist.value))
                        self.assertEqual(matrix["condensed"][k], j["distance"])
                        k += 1

    def test_options_defaults_and_rules_are_the_tables(self):
        """Read through the C interface: every setting of every metric and
        builder is an option of its subcommand with the table's help and
        default, a value outside the table's range is refused at its place
        on the command line, and the choices are the registries'."""
        batch = ctypes.CDLL(os.environ["POINTPROTO_BATCH_LIBRARY"])
        settings = {}
        for k in range(batch.pointproto_settingCount()):
            row = Setting()
            self.assertEqual(batch.pointproto_settingInfo(k, ctypes.byref(row)), 0)
            settings[row.id] = row
        def choices(count, info, kind):
            out = []
            for k in range(getattr(batch, count)()):
                row = kind()
                self.assertEqual(getattr(batch, info)(k, ctypes.byref(row)), 0)
                out.append((row.name.decode(), [row.settings[i] for i in range(row.nSettings)], row.items,
                            getattr(row, "hasMatrices", 1)))
            return out

        metrics = choices("pointproto_metricCount", "pointproto_metricInfo", Metric)
        builders = choices("pointproto_builderCount", "pointproto_builderInfo", Builder)
        # Matrices offer the metrics that have them, and only their settings.
        with_matrices = [m for m in metrics if m[3]]
        self.assertTrue(with_matrices)
        matrix_settings = {i for m in with_matrices for i in m[1]}
        matrix_help = " ".join(ok(["matrix", "--help"]).split())
        for i, row in settings.items():
            self.assertEqual(f"--{kebab(row.name.decode())} " in matrix_help, i in matrix_settings, row.name)
        for sub, flag, chosen in (("distance", "--metric", metrics), ("matrix", "--metric", with_matrices),
                                  ("prototype", "--method", builders)):
            help_text = " ".join(ok([sub, "--help"]).split())
            self.assertIn(f"{flag} TEXT:{{{','.join(n for n, _, _, _ in chosen)}}}", help_text)
            for name, ids, items, _ in chosen:
                with self.subTest(sub=sub, choice=name):
                    self.assertIn(f"{name}: " + " ".join("--" + kebab(settings[i].name.decode()) for i in ids),
                                  help_text)
                    path = TRIALS if items == 1 else CELLS
                    for i in ids:
                        row = settings[i]
                        option = "--" + kebab(row.name.decode())
                        shown = f"{option} {'NUMBER' if row.shape == 1 else 'LIST ...'} {row.help.decode()}"
                        self.assertIn(shown, help_text)
                        if not row.defaultFromInput:
                            default = row.defaultValue
                            text = ("inf" if math.isinf(default) else str(int(default)) if default == int(default)
                                    else repr(default))
                            self.assertRegex(help_text, re.escape(shown) + r"[^\[]*\[" + re.escape(text) + r"\]")
                        # Below the range (NaN for a setting without one): refused, located at the option.
                        bad = row.low - 1 if row.lowInclusive else row.low
                        if math.isinf(bad):
                            bad = math.nan
                        status, out, err = run([sub, flag, name, option, repr(float(bad)) if row.type == 1
                                                else str(int(bad)), path])
                        self.assertEqual(status, 2, err)
                        self.assertRegex(err, r"^<command line>:1:\d+: " + re.escape(option) + ": ")

    def test_a_pyspike_file_reads_as_the_python_loader_reads_it(self):
        try:
            from pointproto import load_trains
        except ImportError:
            self.skipTest("the Python package has no load_trains here")
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "spikes.txt"
            path.write_text("# two trials\n0.1 0.5 0.9\n\n0.2 0.4\n\n\n1.5\n")
            for blank in ("empty", "skip"):
                with self.subTest(blank=blank):
                    loaded = load_trains(str(path), blank=blank)
                    trains = [list(map(float, getattr(t, "spikes", t))) for t in loaded]
                    j = json.loads(ok(["matrix", "--metric", "vp", "--blank-lines", blank, "--format", "json",
                                       str(path)]))
                    self.assertEqual(j["input"]["items"], len(trains))
                    self.assertEqual(j["condensed"], [self.pp.vpAlg(trains[a], trains[b]).dist
                                                      for a in range(len(trains))
                                                      for b in range(a + 1, len(trains))])

    def check_pattern_prototype(self, j, want, labels):
        self.assertEqual([tuple(p) for p in j["prototype"]], want.proto)
        self.assertEqual(j["objective"], want.objective)
        # The command lists the matching per pattern; the library per point in file order.
        per_pattern = {}
        for label, partner in zip(labels, want.protoMatch):
            per_pattern.setdefault(label, []).append(partner)
        self.assertEqual([m["proto"] for m in j["matching"]], [per_pattern[k] for k in sorted(per_pattern)])


if __name__ == "__main__":
    unittest.main()
