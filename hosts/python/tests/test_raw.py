"""Tests of pointproto.raw, the routines one to one: worked cases of every wrapped routine, identities
that tie each result to its parts (distances recomputed from the matching,
prototype objectives recomputed from distances), the argument lists against
the public header, and failures passed through as the library writes them.

The library is the one the package finds (see pointproto/_library.py).
"""

import ctypes
import math
import os
import random
import re
import unittest
from unittest import mock
from pathlib import Path

from pointproto import raw as pp

HEADER = Path(__file__).resolve().parents[3] / "include" / "pointproto.h"


def setUpModule():
    pp.load()


def point_cost(x, y, dimWeights, dimKinds, power):
    """The point-pair cost, summed in the library's order."""
    euclidean, separate = 0.0, 0.0
    for k in range(len(x)):
        d = x[k] - y[k]
        w = dimWeights[k]
        if dimKinds[k] != 0:
            euclidean = euclidean + (w * w) * d * d
        else:
            separate = separate + math.pow(math.fabs(d), power) * w
    return math.pow(math.sqrt(euclidean), power) + separate


def matching_distance(p1, p2, match1, insertCost, deleteCost, dimWeights, dimKinds, power):
    """Distance of a matching, accumulated as stdist does: a single point
    against a pattern adds its pair cost to the other side's unmatched
    points; larger patterns add (cost - insertCost - deleteCost) per pair to
    the unmatched distance."""
    pairs = [(i, j) for i, j in enumerate(match1) if j >= 0]
    if pairs and (len(p1) == 1 or len(p2) == 1):
        (i, j), = pairs
        c = point_cost(p1[i], p2[j], dimWeights, dimKinds, power)
        if len(p1) == 1:
            return (len(p2) - 1) * insertCost + c
        return (len(p1) - 1) * deleteCost + c
    dist = len(p1) * deleteCost + len(p2) * insertCost
    for i, j in enumerate(match1):
        if j >= 0:
            c = point_cost(p1[i], p2[j], dimWeights, dimKinds, power)
            dist = ((c - insertCost) - deleteCost) + dist
    return dist


def assert_consistent(test, match1, match2, msg):
    for i, j in enumerate(match1):
        if j >= 0:
            test.assertEqual(match2[j], i, msg)
    for j, i in enumerate(match2):
        if i >= 0:
            test.assertEqual(match1[i], j, msg)


class HeaderSignatures(unittest.TestCase):
    def test_all_21_routines_follow_the_header(self):
        # Every declaration of the header, mapped to the ctypes types the
        # mirror must pass, in order: pointers, values passed by value, and
        # the result type.
        text = HEADER.read_text()
        pointers = {"double": ctypes.POINTER(ctypes.c_double),
                    "int32_t": ctypes.POINTER(ctypes.c_int32),
                    "void": ctypes.c_void_p}
        values = {"double": ctypes.c_double, "int32_t": ctypes.c_int32}
        results = {"void": None, "double": ctypes.c_double}
        lib = pp.load()
        declarations = re.findall(r"POINTPROTO_API (\w+) (\w+)\((.*?)\)\s*POINTPROTO_NOEXCEPT;", text, re.S)
        self.assertEqual(len(declarations), 21)
        self.assertEqual(sorted(name for _, name, _ in declarations), sorted(pp._SIGNATURES))
        for result, name, params in declarations:
            expected = []
            for p in (p.strip() for p in params.split(",")):
                base = p.replace("const", "").split("*")[0].split()[0]
                expected.append(pointers[base] if "*" in p else values[base])
            routine = getattr(lib, name)
            self.assertEqual(routine.argtypes, expected, name)
            self.assertEqual(routine.restype, results[result], name)
            self.assertTrue(callable(getattr(pp, name)), name)

    def test_library_path(self):
        # The argument comes first, then POINTPROTO_LIBRARY; a path that
        # names no library raises OSError.
        path = pp.load()._name
        with mock.patch.dict(os.environ, {"POINTPROTO_LIBRARY": "/nonexistent/libpointproto.so"}):
            with self.assertRaises(OSError):
                pp.load()
            self.assertEqual(pp.load(path)._name, path)
        with self.assertRaises(OSError):
            pp.load("/nonexistent/libpointproto.so")
        if os.environ.get("POINTPROTO_LIBRARY"):
            self.assertEqual(path, os.environ["POINTPROTO_LIBRARY"])
        self.assertEqual(pp.load(path)._name, path)  # the wrappers keep a usable library


class Stdist(unittest.TestCase):
    def test_worked_cases(self):
        # First pattern 0, 4; second 3, 8 (cost table ((3, 8), (1, 4))).
        cases = [
            # insert = delete, searchDepth, greedyOnly -> dist, match1, match2
            (5, 0, 1, 9, [1, 0], [1, 0]),
            (5, 0, 0, 7, [0, 1], [0, 1]),
            (5, 1, 1, 7, [0, 1], [0, 1]),
            (5, 1, 0, 7, [0, 1], [0, 1]),
            (3.5, 0, 1, 8, [-1, 0], [1, -1]),
            (3.5, 1, 1, 7, [0, 1], [0, 1]),
        ]
        for cost, depth, greedy, dist, m1, m2 in cases:
            with self.subTest(cost=cost, searchDepth=depth, greedyOnly=greedy):
                r = pp.stdist([(0,), (4,)], [(3,), (8,)], insertCost=cost, deleteCost=cost,
                              searchDepth=depth, greedyOnly=greedy)
                self.assertEqual(r, pp.Distance(dist, m1, m2))

    def test_costs_reach_their_own_pattern(self):
        # insertCost prices the second pattern's unmatched points, deleteCost
        # the first's.
        self.assertEqual(pp.stdist([], [(1,), (2,)], insertCost=3, deleteCost=7),
                         pp.Distance(6.0, [], [-1, -1]))
        self.assertEqual(pp.stdist([(1,), (2,)], [], insertCost=3, deleteCost=7),
                         pp.Distance(14.0, [-1, -1], []))

    def test_points_are_laid_out_column_major(self):
        # (10, 0) pairs with (10, 1) at cost 1; read point by point the
        # coordinates would pair nothing and give 15.
        r = pp.stdist([(0, 0), (10, 0)], [(10, 1)], insertCost=5, deleteCost=5)
        self.assertEqual(r, pp.Distance(6.0, [-1, 0], [1]))

    def test_distance_is_that_of_the_matching(self):
        # Mixed kinds, uneven weights, power and costs: the distance must be
        # the one of the returned matching under exactly these settings.
        rng = random.Random(7)
        for case in range(300):
            nDims = rng.randint(1, 3)
            p1 = [tuple(rng.randint(0, 4) for _ in range(nDims)) for _ in range(rng.randint(0, 5))]
            p2 = [tuple(rng.randint(0, 4) for _ in range(nDims)) for _ in range(rng.randint(0, 5))]
            settings = dict(
                dimWeights=[rng.choice([0.5, 1, 2]) for _ in range(nDims)],
                dimKinds=[rng.choice([0, 1, 2]) for _ in range(nDims)],
                power=rng.choice([1, 2, 0.5]),
                insertCost=rng.choice([1, 2, 3.5]),
                deleteCost=rng.choice([1, 2, 4]),
                tolerance=rng.choice([0, 0.25]),
                searchDepth=rng.choice([-1, 0, 1, 3]),
                greedyOnly=rng.choice([0, 1]))
            msg = f"case {case}: {p1} {p2} {settings}"
            r = pp.stdist(p1, p2, **settings)
            self.assertEqual(len(r.match1), len(p1), msg)
            self.assertEqual(len(r.match2), len(p2), msg)
            assert_consistent(self, r.match1, r.match2, msg)
            expected = matching_distance(p1, p2, r.match1, settings["insertCost"],
                                         settings["deleteCost"], settings["dimWeights"],
                                         settings["dimKinds"], settings["power"])
            self.assertEqual(r.dist, expected, msg)

    def test_nan_cost_is_passed_through(self):
        r = pp.stdist([(0,), (4,)], [(3,), (8,)], insertCost=math.nan, deleteCost=5)
        self.assertTrue(math.isnan(r.dist))
        self.assertEqual((r.match1, r.match2), ([-1, -1], [-1, -1]))


class Trains(unittest.TestCase):
    def test_vpAlg_worked_cases(self):
        cases = [
            # train1, train2, shift, insert, delete -> dist, match1, match2
            ([], [], 1, 1, 1, 0, [], []),
            ([1.0], [1.5], 1, 1, 1, 0.5, [0], [0]),
            ([0], [2], 1, 1, 1, 2, [-1], [-1]),
            ([0, 10], [10.25], 1, 1, 1, 1.25, [-1, 0], [1]),
            ([0, 1], [0.5], 1, 0.5, 0.5, 1, [0, -1], [0]),
            ([0], [], 1, 3, 2, 2, [-1], []),
            ([], [0], 1, 3, 2, 3, [], [-1]),
            ([0], [0.5], 10, 1, 1, 2, [-1], [-1]),
        ]
        for t1, t2, shift, ins, dele, dist, m1, m2 in cases:
            with self.subTest(train1=t1, train2=t2, shift=shift, insert=ins, delete=dele):
                r = pp.vpAlg(t1, t2, shiftCost=shift, insertCost=ins, deleteCost=dele)
                self.assertEqual(r, pp.Distance(dist, m1, m2))

    def test_vpAlg_alignment_prices_the_distance(self):
        rng = random.Random(11)
        for case in range(300):
            t1 = sorted(rng.randint(0, 9) * 0.5 for _ in range(rng.randint(0, 6)))
            t2 = sorted(rng.randint(0, 9) * 0.5 for _ in range(rng.randint(0, 6)))
            shift, ins, dele = rng.choice([0.5, 1, 2]), rng.choice([0.5, 1, 2]), rng.choice([1, 3])
            msg = f"case {case}: {t1} {t2} shift {shift} insert {ins} delete {dele}"
            r = pp.vpAlg(t1, t2, shiftCost=shift, insertCost=ins, deleteCost=dele)
            assert_consistent(self, r.match1, r.match2, msg)
            pairs = [(i, j) for i, j in enumerate(r.match1) if j >= 0]
            self.assertEqual([j for _, j in pairs], sorted(j for _, j in pairs), msg)
            expected = (sum(abs(t1[i] - t2[j]) * shift for i, j in pairs)
                        + (len(t1) - len(pairs)) * dele + (len(t2) - len(pairs)) * ins)
            self.assertTrue(math.isclose(r.dist, expected, rel_tol=1e-12, abs_tol=1e-12), msg)

    def test_msuDist_worked_cases(self):
        cases = [
            # train1, train2, unmatched, shift -> dist
            ([], [1, 2, 3], 2, 7, 6),
            ([5], [4.5, 9], 1, 1, 1.5),
            ([0], [3], 1, 1, 2),
            ([0, 10], [0.5, 10.25], 1, 1, 0.75),
            # the costs in their own slots: swapped they would give 0.75
            ([0, 10], [0.5, 10.25], 1, 4, 3),
        ]
        for t1, t2, unmatched, shift, dist in cases:
            with self.subTest(train1=t1, train2=t2, unmatched=unmatched, shift=shift):
                r = pp.msuDist(t1, t2, unmatchedCost=unmatched, shiftCost=shift)
                self.assertEqual(r, pp.TrainDistance(dist))

    def test_msuDist_agrees_with_vpAlg(self):
        # On ascending trains the two distances agree when vpAlg prices every
        # unmatched time with the one unmatchedCost (up to rounding).
        rng = random.Random(13)
        for case in range(300):
            t1 = sorted(rng.randint(0, 12) * 0.25 for _ in range(rng.randint(0, 6)))
            t2 = sorted(rng.randint(0, 12) * 0.25 for _ in range(rng.randint(0, 6)))
            shift, unmatched = rng.choice([0.5, 1, 4]), rng.choice([0.25, 1, 2])
            msg = f"case {case}: {t1} {t2} shift {shift} unmatched {unmatched}"
            got = pp.msuDist(t1, t2, unmatchedCost=unmatched, shiftCost=shift).dist
            want = pp.vpAlg(t1, t2, shiftCost=shift, insertCost=unmatched,
                            deleteCost=unmatched).dist
            self.assertTrue(math.isclose(got, want, rel_tol=1e-12, abs_tol=1e-12), msg)

    def test_proto_worked_cases(self):
        cases = [
            # trains, weights, maxProto, candGap -> proto, objective
            ([[1, 2]], [1], 5, 0.1, [1, 2], 0),
            ([[0, 5, 10]], [10], 5, 0.1, [], 30),
            ([[4, 1, 3, 2, 5, 6]], [1], 1, 0, [4], 5),
            ([[4, 1, 3, 2, 5, 6]], [1], 1, -1, [4], 5),
            ([[1, 2], [3]], [1, 2], 0, 0, [], 4),
        ]
        for routine in (pp.vpProto, pp.msuProto):
            for trains, weights, maxProto, gap, proto, objective in cases:
                with self.subTest(routine=routine.__name__, trains=trains, maxProto=maxProto,
                                  candGap=gap):
                    r = routine(trains, patternWeights=weights, maxProto=maxProto, candGap=gap)
                    self.assertEqual(r, pp.TrainPrototype(proto, objective))

    def test_proto_from_points_and_labels(self):
        # The same collection given as trains and as labelled points; a time
        # labelled outside 1 ... nPatterns belongs to no train.
        for routine in (pp.vpProto, pp.msuProto):
            with self.subTest(routine=routine.__name__):
                byTrains = routine([[2, 1], [1.25]], patternWeights=[1, 3], maxProto=3)
                byLabels = routine(points=[2, 1.25, 1, 40], labels=[1, 2, 1, 0], nPatterns=2,
                                   patternWeights=[1, 3], maxProto=3)
                self.assertEqual(byTrains, byLabels)

    def test_proto_objective_is_its_weighted_distance(self):
        # The objective returned is the weighted sum of the distances of the
        # returned prototype (sorted) to every train, an empty train costing
        # one deleteCost per prototype time.
        rng = random.Random(17)
        for case in range(60):
            nPatterns = rng.randint(1, 3)
            trains = [[rng.randint(0, 8) * 0.5 for _ in range(rng.randint(0, 4))]
                      for _ in range(nPatterns)]
            weights = [rng.choice([0.5, 1, 2]) for _ in range(nPatterns)]
            shift, ins, dele = rng.choice([0.5, 1, 2]), rng.choice([0.5, 1, 2]), rng.choice([0.5, 1.5])
            for name, distance in (
                    ("vpProto", lambda a, b: pp.vpAlg(a, b, shiftCost=shift, insertCost=ins,
                                                      deleteCost=dele).dist),
                    ("msuProto", lambda a, b: pp.msuDist(a, b, unmatchedCost=ins,
                                                         shiftCost=shift).dist)):
                msg = f"case {case} {name}: {trains} weights {weights} shift {shift} insert {ins} delete {dele}"
                r = getattr(pp, name)(trains, patternWeights=weights, shiftCost=shift,
                                      insertCost=ins, deleteCost=dele)
                self.assertLessEqual(len(r.proto), max(len(t) for t in trains), msg)
                proto = sorted(r.proto)
                expected = 0.0
                for t, w in zip(trains, weights):
                    d = distance(proto, sorted(t)) if t else len(proto) * dele
                    expected += d * w
                self.assertTrue(math.isclose(r.objective, expected, rel_tol=1e-12, abs_tol=1e-12),
                                f"{msg}: proto {r.proto} objective {r.objective} expected {expected}")


def random_collection(rng, nDims, nPatterns, most):
    return [[tuple(rng.randint(0, 3) for _ in range(nDims)) for _ in range(rng.randint(0, most))]
            for _ in range(nPatterns)]


class KernProto(unittest.TestCase):
    def test_worked_case(self):
        r = pp.kernProto([[(0,)], [(1,)]], dimTolerance=0.5, dimMaxValues=2)
        self.assertEqual(r, pp.PatternPrototype([(0.0,)], 1.0, [0, 0]))
        byLabels = pp.kernProto(points=[0, 1], labels=[1, 2], dimTolerance=[0.5], dimMaxValues=[2])
        self.assertEqual(byLabels, r)

    def test_objective_of_the_returned_matching(self):
        # objective = pair costs of the matched points (unweighted) + weighted
        # insertCost of the unmatched ones + weighted deleteCost of the
        # prototype points each pattern leaves unmatched. The prototype is
        # read back point by point, so a layout slip shows in the pair costs.
        rng = random.Random(19)
        for case in range(100):
            nDims, nPatterns = rng.randint(1, 2), rng.randint(1, 3)
            patterns = random_collection(rng, nDims, nPatterns, 3)
            s = dict(patternWeights=[rng.choice([0.5, 1, 2]) for _ in range(nPatterns)],
                     dimWeights=[rng.choice([0.5, 1, 2]) for _ in range(nDims)],
                     dimKinds=[rng.choice([0, 1]) for _ in range(nDims)],
                     power=rng.choice([1, 2]), insertCost=rng.choice([1, 2]),
                     deleteCost=rng.choice([0.5, 1, 2]),
                     dimTolerance=[rng.choice([0, 0.5, 1.5]) for _ in range(nDims)],
                     dimMaxValues=[rng.choice([0, 1, 2, 3]) for _ in range(nDims)])
            msg = f"case {case}: {patterns} {s}"
            r = pp.kernProto(patterns, **s)
            points = [p for pattern in patterns for p in pattern]
            labels = [k + 1 for k, pattern in enumerate(patterns) for _ in pattern]
            self.assertEqual(len(r.protoMatch), len(points), msg)
            self.assertLessEqual(len(r.proto), len(points), msg)
            expected, matched = 0.0, [0] * nPatterns
            for i, m in enumerate(r.protoMatch):
                if m < 0:
                    expected += s["patternWeights"][labels[i] - 1] * s["insertCost"]
                else:
                    self.assertLess(m, len(r.proto), msg)
                    expected += point_cost(r.proto[m], points[i], s["dimWeights"], s["dimKinds"],
                                           s["power"])
                    matched[labels[i] - 1] += 1
            for p in range(nPatterns):
                if matched[p] < len(r.proto):
                    expected += s["patternWeights"][p] * s["deleteCost"] * (len(r.proto) - matched[p])
            self.assertEqual(r.objective, expected, f"{msg}: {r}")
            for p in range(nPatterns):
                partners = [m for i, m in enumerate(r.protoMatch) if labels[i] == p + 1 and m >= 0]
                self.assertEqual(len(partners), len(set(partners)), msg)

    def test_failure_is_passed_through(self):
        # 300 distinct values in each of 8 unlimited coordinates make a grid
        # of 300^8 points, more than any count holds: NaN, no prototype, -1.
        points = [tuple(float(i) for _ in range(8)) for i in range(300)]
        r = pp.kernProto([points], dimTolerance=0.5, dimMaxValues=0)
        self.assertTrue(math.isnan(r.objective))
        self.assertEqual(r.proto, [])
        self.assertEqual(r.protoMatch, [-1] * 300)


class MargPT(unittest.TestCase):
    WORKED = dict(insertCost=1, deleteCost=1, searchDepth=0, greedyOnly=1, tolerance=0,
                  latticeSizes=3, spacingFrac=0.1, dimTolerance=0.01, maxPatternSize=2)

    def test_worked_case(self):
        r = pp.margPT([[1, 5], [1.2, 5.1]], **self.WORKED)
        self.assertEqual(r.proto, [(5.0,), (1.0,)])
        self.assertAlmostEqual(r.objective, 0.3, places=12)
        self.assertEqual(r.protoMatch, [1, 0, 1, 0])
        byLabels = pp.margPT(points=[(1,), (5,), (1.2,), (5.1,)], labels=[1, 1, 2, 2],
                             patternWeights=[1, 1], **self.WORKED)
        self.assertEqual(byLabels, r)

    def test_size_limit(self):
        settings = dict(self.WORKED, maxPatternSize=1)
        r = pp.margPT([[1, 5], [1.2, 5.1]], **settings)
        self.assertEqual(r.proto, [(5.0,)])
        self.assertAlmostEqual(r.objective, 2.1, places=12)
        self.assertEqual(r.protoMatch, [-1, 0, -1, 0])

    def test_objective_and_matching_are_those_of_stdist(self):
        # The objective is the weighted sum of the stdist distances from the
        # returned prototype to every pattern (an empty one costs deleteCost
        # per prototype point), and protoMatch is stdist's match2 per pattern.
        rng = random.Random(23)
        for case in range(40):
            nDims, nPatterns = rng.randint(1, 2), rng.randint(1, 3)
            patterns = random_collection(rng, nDims, nPatterns, 3)
            if not any(patterns):
                continue
            distance = dict(dimWeights=[rng.choice([0.5, 1, 2]) for _ in range(nDims)],
                            dimKinds=[rng.choice([0, 1]) for _ in range(nDims)],
                            power=rng.choice([1, 2]), insertCost=rng.choice([1, 2]),
                            deleteCost=rng.choice([0.5, 1, 2]), tolerance=rng.choice([0, 0.25]),
                            searchDepth=rng.choice([0, 1]), greedyOnly=rng.choice([0, 1]))
            weights = [rng.choice([0.5, 1, 2]) for _ in range(nPatterns)]
            search = dict(latticeSizes=[rng.randint(1, 3) for _ in range(nDims)],
                          spacingFrac=[rng.choice([0.05, 0.2]) for _ in range(nDims)],
                          dimTolerance=[rng.choice([0, 0.5]) for _ in range(nDims)])
            msg = f"case {case}: {patterns} weights {weights} {distance} {search}"
            r = pp.margPT(patterns, patternWeights=weights, **distance, **search)
            self.assertLessEqual(len(r.proto), max(len(p) for p in patterns), msg)
            expected, start = 0.0, 0
            for pattern, w in zip(patterns, weights):
                if pattern:
                    d = pp.stdist(r.proto, pattern, **distance)
                    self.assertEqual(r.protoMatch[start:start + len(pattern)], d.match2, msg)
                    expected += w * d.dist
                else:
                    expected += w * len(r.proto) * distance["deleteCost"]
                start += len(pattern)
            self.assertTrue(math.isclose(r.objective, expected, rel_tol=1e-12, abs_tol=1e-12),
                            f"{msg}: {r} expected {expected}")

    def test_failure_is_passed_through(self):
        # A lattice of 2^40 points cannot be had: NaN, no points, -1.
        patterns = [[(1, 0), (5, 1)], [(1.2, 0), (5.1, 1)]]
        settings = dict(self.WORKED, latticeSizes=[2**20, 2**20])
        r = pp.margPT(patterns, **settings)
        self.assertTrue(math.isnan(r.objective))
        self.assertEqual(r.proto, [])
        self.assertEqual(r.protoMatch, [-1] * 4)


class Steps(unittest.TestCase):
    """The step routines against the drivers and the header's identities."""

    def test_utilities(self):
        self.assertEqual(pp.sortThis([3, 1, 2, 1]), [1.0, 1.0, 2.0, 3.0])
        self.assertEqual(pp.sortThis([]), [])
        cases = [((3, 1, 1), (1, 2)), ((2, 2, 2), (2, 1)), ((5, 4, 3), (3, 3))]
        for values, want in cases:
            self.assertEqual(pp.findMin(*values), pp.Minimum(*want), values)
        nanFirst = pp.findMin(math.nan, 1, 0)
        self.assertTrue(math.isnan(nanFirst.value))
        self.assertEqual(nanFirst.position, 1)
        rng = random.Random(29)
        for case in range(100):
            t1 = sorted(rng.randint(0, 9) * 0.5 for _ in range(rng.randint(0, 6)))
            t2 = sorted(rng.randint(0, 9) * 0.5 for _ in range(rng.randint(0, 6)))
            self.assertEqual(pp.ppdist093004(t1, t2, shiftCost=2, unmatchedCost=0.75),
                             pp.msuDist(t1, t2, unmatchedCost=0.75, shiftCost=2).dist)

    def test_fix_matching_swaps_the_best_couple(self):
        # Rows (3, 8) and (1, 4): swapping the partners of 1 -> 0, 0 -> 1
        # saves 9 - 7 = 2.
        r = pp.fixMatching([[3, 8], [1, 4]], [1, 0], [1, 0])
        self.assertEqual(r, pp.Exchange([0, 1], [0, 1], 1))
        self.assertEqual(pp.fixMatching([[3, 8], [1, 4]], [0, 1], [0, 1]).exchanged, 0)

    def test_grid_prototype_is_its_steps(self):
        # kernProto = makePTC, then kernAddPt until a step adds nothing.
        rng = random.Random(31)
        for case in range(40):
            nDims, nPatterns = rng.randint(1, 2), rng.randint(1, 3)
            patterns = random_collection(rng, nDims, nPatterns, 3)
            points = [p for pattern in patterns for p in pattern]
            s = dict(dimWeights=[rng.choice([0.5, 1]) for _ in range(nDims)], power=rng.choice([1, 2]),
                     insertCost=rng.choice([1, 2]), deleteCost=rng.choice([0.5, 1]))
            tol = [rng.choice([0, 0.5, 1.5]) for _ in range(nDims)]
            grid = pp.makePTC(points, dimTolerance=tol)
            table = pp.getPTC(points, dimTolerance=tol)
            ends = table.candStart[1:] + [len(table.candValues)]
            counts = [e - b for b, e in zip(table.candStart, ends)]
            self.assertEqual(grid.nCandidates, math.prod(counts) if points else 0, case)
            proto, match = [], None
            while len(proto) < len(points):
                step = pp.kernAddPt(grid.grid, patterns, proto=proto, protoMatch=match, **s)
                if len(step.proto) == len(proto):
                    break
                proto, match = step.proto, step.protoMatch
            r = pp.kernProto(patterns, dimTolerance=tol, **s)
            self.assertEqual(r.proto, proto, case)
            if match is not None:
                self.assertEqual(r.protoMatch, match, case)

    def test_grid_beyond_a_count_is_empty(self):
        # 300 distinct values in each of 8 coordinates: 300^8 grid points,
        # which no buffer is allocated for; the routine writes none.
        points = [tuple(float(i) for _ in range(8)) for i in range(300)]
        self.assertEqual(pp.makePTC(points, dimTolerance=0.5), pp.Grid([], 0))
        # A large bound M with a small grid: the room is the exact count.
        spread = [(float(i % 3), float(i % 2), 0.0, 0.0, 0.0) for i in range(60)]
        grid = pp.makePTC(spread, dimTolerance=0.5)
        self.assertEqual(grid.nCandidates, 6)
        self.assertEqual(sorted(grid.grid), sorted((a, b, 0.0, 0.0, 0.0) for a in (0.0, 1.0, 2.0)
                                                   for b in (0.0, 1.0)))

    def test_marginal_steps_price_with_stdist(self):
        # checkLattice's objective is the weighted stdist sum of the prototype
        # plus the lattice point; adjustMatch's matching is stdist's match2.
        rng = random.Random(37)
        for case in range(40):
            patterns = random_collection(rng, 2, rng.randint(1, 3), 3)
            if not any(patterns):
                continue
            weights = [rng.choice([0.5, 1, 2]) for _ in patterns]
            work = [tuple(rng.randint(0, 3) for _ in range(2)) for _ in range(rng.randint(0, 2))]
            lattice = [tuple(rng.randint(0, 3) for _ in range(2)) for _ in range(3)]
            objectives = pp.checkLattice(lattice, patterns, workProto=work, patternWeights=weights,
                                         insertCost=1.5)
            for point, objective in zip(lattice, objectives):
                want = 0.0
                for pattern, w in zip(patterns, weights):
                    d = (pp.stdist(work + [point], pattern, insertCost=1.5).dist if pattern
                         else (len(work) + 1) * 1.0)
                    want += w * d
                self.assertTrue(math.isclose(objective, want, rel_tol=1e-12), case)
            match = pp.adjustMatch(work + lattice[:1], patterns, insertCost=1.5)
            start = 0
            for pattern in patterns:
                if pattern:
                    self.assertEqual(match[start:start + len(pattern)],
                                     pp.stdist(work + lattice[:1], pattern, insertCost=1.5).match2)
                start += len(pattern)

    def test_marginal_search_steps(self):
        patterns = [[1, 5], [1.2, 5.1]]
        table = pp.getPTC([(1,), (5,), (1.2,), (5.1,)], dimTolerance=0.01)
        self.assertEqual(table, pp.CandidateTable([1.0, 5.0, 1.2, 5.1], [0]))
        scores = pp.margKernWMatch(table.candValues, table.candStart, patterns)
        self.assertEqual(len(scores), 4)
        lattice = pp.findLattice([0.9], [5.2], table.candValues, table.candStart, scores)
        self.assertTrue(all(0.9 < p[0] < 5.2 for p in lattice))
        self.assertEqual(pp.sample([0.1, 0.5, 0.9, 0.3], 0, 1, nToChoose=3), pp.Sample([0, 2, 1]))
        # The first point margPT adds is the one addPTPt finds from the full box.
        found = pp.addPTPt(table.candValues, table.candStart, [0.9], [5.2], patterns)
        self.assertEqual(found.point, pp.margPT(patterns, dimTolerance=0.01, maxPatternSize=1).proto[0])

    def test_indexes_the_routines_follow_are_checked(self):
        cases = [
            ("partner beyond the pattern", lambda: pp.fixMatching([[1, 2]], [2], [-1, -1])),
            ("partner below -1", lambda: pp.fixMatching([[1, 2]], [-2], [-1, -1])),
            ("candStart beyond the table", lambda: pp.margKernWMatch([1.0], [2], [[1]])),
            ("candStart decreasing", lambda: pp.findLattice([0, 0], [1, 1], [0.5, 0.5], [1, 0],
                                                            [0, 0])),
            ("chosen beyond the values", lambda: pp.sample([0.5], 0, 1, chosen=[3])),
            ("buffer beyond MAX_BUFFER", lambda: pp.vpProto([[1]], maxProto=2**31 - 1)),
            ("patterns beyond MAX_BUFFER", lambda: pp.vpProto(points=[1], labels=[1],
                                                               nPatterns=10**9)),
        ]
        for what, call in cases:
            with self.subTest(what):
                with self.assertRaises(ValueError):
                    call()


class Validation(unittest.TestCase):
    def test_inconsistent_lengths_are_refused(self):
        cases = [
            ("point of another size", lambda: pp.stdist([(0, 1)], [(0,)]), ValueError),
            ("dimWeights too short", lambda: pp.stdist([(0, 1)], [(0, 1)], dimWeights=[1]),
             ValueError),
            ("dimKinds too long", lambda: pp.stdist([(0,)], [(0,)], dimKinds=[1, 1]), ValueError),
            ("labels too few", lambda: pp.vpProto(points=[1, 2], labels=[1]), ValueError),
            ("patternWeights too few", lambda: pp.msuProto([[1], [2]], patternWeights=[1]),
             ValueError),
            ("patterns and points", lambda: pp.vpProto([[1]], points=[1], labels=[1]), ValueError),
            ("nPatterns unlike the patterns", lambda: pp.kernProto([[0]], nPatterns=2), ValueError),
            ("latticeSizes too few", lambda: pp.margPT([[(0, 1)]], latticeSizes=[3]), ValueError),
            ("dimMaxValues too many", lambda: pp.kernProto([[(0,)]], dimMaxValues=[1, 1]),
             ValueError),
            ("count beyond 32 bits", lambda: pp.stdist([0], [0], searchDepth=2**31),
             OverflowError),
            ("label beyond 32 bits", lambda: pp.margPT(points=[0], labels=[2**32]), OverflowError),
            ("fractional count", lambda: pp.vpProto([[1]], maxProto=1.5), TypeError),
        ]
        for what, call, error in cases:
            with self.subTest(what):
                with self.assertRaises(error):
                    call()


if __name__ == "__main__":
    unittest.main()
