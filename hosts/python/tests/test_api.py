"""The numpy functions against the routines one to one (pointproto.raw): the
same numbers bit for bit on seeded random inputs full of ties, the matchings
converted to int64 indexes of the inputs as given, and the same results from
lists, points with labels, neo SpikeTrains and pandas DataFrames."""

import math

import numpy as np
import pytest

import pointproto as pp
from pointproto import raw
from oracles import close, direct_sum


def same(x, y):
    """Bit-for-bit equality of two floats (NaN equal to NaN)."""
    return np.float64(x).tobytes() == np.float64(y).tobytes()


def train(rng, most=8, grid=0.5):
    return np.sort(rng.integers(0, 12, rng.integers(0, most + 1)) * grid)


def pattern(rng, dims, most=6):
    return rng.integers(0, 4, (rng.integers(0, most + 1), dims)).astype(float)


def test_train_distances_equal_the_routines(rng):
    for case in range(300):
        a, b = train(rng), train(rng)
        shift, ins, dele = (float(rng.choice([0.5, 1, 2, 4])) for _ in range(3))
        got = pp.vp_distance(a, b, shift_cost=shift, insert_cost=ins, delete_cost=dele)
        want = raw.vpAlg(list(a), list(b), shiftCost=shift, insertCost=ins, deleteCost=dele)
        assert same(got.distance, want.dist), case
        assert got.match1.dtype == np.int64 and got.match2.dtype == np.int64
        assert got.match1.tolist() == want.match1 and got.match2.tolist() == want.match2, case
        msu = pp.msu_distance(a, b, shift_cost=shift, unmatched_cost=ins)
        assert same(msu.distance, raw.msuDist(list(a), list(b), unmatchedCost=ins,
                                              shiftCost=shift).dist), case


def test_unsorted_trains_are_sorted_and_the_matching_refers_to_the_input(rng):
    for case in range(100):
        a, b = train(rng), train(rng)
        pa, pb = rng.permutation(a.size), rng.permutation(b.size)
        sorted_result = pp.vp_distance(a, b, shift_cost=2)
        shuffled = pp.vp_distance(a[pa], b[pb], shift_cost=2)
        assert same(shuffled.distance, sorted_result.distance)
        # The same pairs of times, and a consistent matching of the inputs.
        pairs = sorted((a[pa][i], b[pb][j]) for i, j in enumerate(shuffled.match1) if j >= 0)
        want = sorted((a[i], b[j]) for i, j in enumerate(sorted_result.match1) if j >= 0)
        assert pairs == want, case
        for i, j in enumerate(shuffled.match1):
            if j >= 0:
                assert shuffled.match2[j] == i
        assert (shuffled.match2 >= 0).sum() == (shuffled.match1 >= 0).sum()
        assert same(pp.msu_distance(a[pa], b[pb]).distance, pp.msu_distance(a, b).distance)


def test_pattern_distance_equals_stdist(rng):
    for case in range(300):
        dims = int(rng.integers(1, 4))
        x, y = pattern(rng, dims), pattern(rng, dims)
        s = dict(insert_cost=float(rng.choice([1, 2, 3.5])), delete_cost=float(rng.choice([1, 2, 4])),
                 dim_weights=rng.choice([0.5, 1, 2], dims), dim_kinds=rng.choice([0, 1, 2], dims),
                 power=float(rng.choice([1, 2, 0.5])), tolerance=float(rng.choice([0, 0.25])),
                 search_depth=int(rng.choice([0, 1, 3])), greedy_only=bool(rng.choice([0, 1])))
        got = pp.pattern_distance(x, y, **s)
        want = raw.stdist([tuple(p) for p in x], [tuple(p) for p in y],
                          dimWeights=list(s["dim_weights"]), dimKinds=[int(k) for k in s["dim_kinds"]],
                          insertCost=s["insert_cost"], deleteCost=s["delete_cost"],
                          tolerance=s["tolerance"], searchDepth=s["search_depth"],
                          greedyOnly=int(s["greedy_only"]), power=s["power"])
        # The routine's matching; the distance is its direct sum.
        assert got.match1.tolist() == want.match1 and got.match2.tolist() == want.match2
        assert close(got.distance, direct_sum(x, y, want.match1, **s)), (case, x, y, s)
        assert close(got.distance, want.dist)


def labelled(rng, n_patterns, make):
    """A collection as items, and the same as points with labels of mixed
    hashable kinds in a shuffled order of points."""
    items = [make() for _ in range(n_patterns)]
    keys = [("trial", p) if p % 2 else f"p{p}" for p in range(n_patterns)]
    flat = [(k, point) for k, item in zip(keys, items) for point in item]
    return items, keys, flat


def test_train_prototypes_equal_the_routines(rng):
    for case in range(40):
        n_patterns = int(rng.integers(1, 4))
        items = [train(rng, 5) for _ in range(n_patterns)]
        weights = rng.choice([0.5, 1, 2], n_patterns)
        s = dict(shift_cost=float(rng.choice([0.5, 1, 2])), insert_cost=float(rng.choice([0.5, 1])),
                 delete_cost=float(rng.choice([0.5, 1.5])), tolerance=float(rng.choice([0, 0.1])),
                 cand_gap=float(rng.choice([0, 0.6])))
        for ours, theirs in ((pp.vp_prototype, raw.vpProto), (pp.msu_prototype, raw.msuProto)):
            got = ours(items, weights=weights, **s)
            want = theirs([list(t) for t in items], patternWeights=list(weights),
                          shiftCost=s["shift_cost"], insertCost=s["insert_cost"],
                          deleteCost=s["delete_cost"], tolerance=s["tolerance"],
                          candGap=s["cand_gap"])
            assert got.prototype.tolist() == want.proto and same(got.objective, want.objective)
            # The same trains as points with string and tuple labels.
            keys = [f"t{p}" if p % 2 else ("trial", p) for p in range(n_patterns)]
            points = np.concatenate(items)
            labels = [keys[p] for p, t in enumerate(items) for _ in t]
            by_label = ours(points=points, labels=labels, label_order=keys,
                            weights=dict(zip(keys, weights)), **s)
            assert by_label.prototype.tolist() == want.proto
            assert same(by_label.objective, want.objective)
            assert by_label.patterns == keys


def test_pattern_prototypes_equal_the_routines(rng):
    for case in range(30):
        dims, n_patterns = int(rng.integers(1, 3)), int(rng.integers(1, 4))
        items = [pattern(rng, dims, 4) for _ in range(n_patterns)]
        weights = rng.choice([0.5, 1, 2], n_patterns)
        cost = dict(insert_cost=float(rng.choice([1, 2])), delete_cost=float(rng.choice([0.5, 1, 2])),
                    dim_weights=rng.choice([0.5, 1, 2], dims), dim_kinds=rng.choice([0, 1], dims),
                    power=float(rng.choice([1, 2])))
        raw_cost = dict(insertCost=cost["insert_cost"], deleteCost=cost["delete_cost"],
                        dimWeights=list(cost["dim_weights"]),
                        dimKinds=[int(k) for k in cost["dim_kinds"]], power=cost["power"])
        as_lists = [[tuple(p) for p in item] for item in items]
        tol = rng.choice([0, 0.5, 1.5], dims)
        limits = [int(v) for v in rng.choice([0, 1, 2, 3], dims)]
        got = pp.grid_prototype(items, weights=weights, dim_tolerance=tol, dim_max_values=limits,
                                **cost)
        want = raw.kernProto(as_lists, patternWeights=list(weights), dimTolerance=list(tol),
                             dimMaxValues=limits, **raw_cost)
        assert [tuple(p) for p in got.prototype] == want.proto
        assert same(got.objective, want.objective) and got.match.tolist() == want.protoMatch
        if not any(len(i) for i in items):
            continue
        search = dict(tolerance=float(rng.choice([0, 0.25])), search_depth=int(rng.choice([0, 1])),
                      greedy_only=bool(rng.choice([0, 1])),
                      lattice_sizes=[int(v) for v in rng.integers(1, 4, dims)],
                      spacing_frac=rng.choice([0.05, 0.2], dims), dim_tolerance=rng.choice([0, 0.5], dims))
        got = pp.marginal_prototype(items, weights=weights, **cost, **search)
        want = raw.margPT(as_lists, patternWeights=list(weights), tolerance=search["tolerance"],
                          searchDepth=search["search_depth"], greedyOnly=int(search["greedy_only"]),
                          latticeSizes=search["lattice_sizes"], spacingFrac=list(search["spacing_frac"]),
                          dimTolerance=list(search["dim_tolerance"]), **raw_cost)
        assert [tuple(p) for p in got.prototype] == want.proto
        assert same(got.objective, want.objective) and got.match.tolist() == want.protoMatch
        # Points with labels, in a shuffled order: the matching follows the points.
        order = rng.permutation(sum(len(i) for i in items))
        points = np.concatenate(items)[order]
        labels = np.repeat([f"k{p}" for p in range(n_patterns)], [len(i) for i in items])[order]
        keys = [f"k{p}" for p in range(n_patterns)]
        shuffled = pp.marginal_prototype(points=points, labels=labels, label_order=keys,
                                         weights=weights, **cost, **search)
        codes = [keys.index(k) + 1 for k in labels]
        want = raw.margPT(points=[tuple(p) for p in points], labels=codes, nPatterns=n_patterns,
                          patternWeights=list(weights), tolerance=search["tolerance"],
                          searchDepth=search["search_depth"], greedyOnly=int(search["greedy_only"]),
                          latticeSizes=search["lattice_sizes"], spacingFrac=list(search["spacing_frac"]),
                          dimTolerance=list(search["dim_tolerance"]), **raw_cost)
        assert shuffled.match.tolist() == want.protoMatch and same(shuffled.objective, want.objective)


def test_a_stray_label_is_one_more_pattern():
    # Labels name patterns; their values never size anything.
    r = pp.vp_prototype(points=[1.0, 2.0, 1.5], labels=[1, 1, 10**9])
    assert r.patterns == [1, 10**9]
    want = raw.vpProto(points=[1.0, 2.0, 1.5], labels=[1, 1, 2], nPatterns=2)
    assert r.prototype.tolist() == want.proto and same(r.objective, want.objective)


neo = pytest.importorskip("neo")
pq = pytest.importorskip("quantities")


def test_neo_spike_trains_are_rescaled_to_one_unit():
    a = neo.SpikeTrain([10, 250, 600], units="ms", t_stop=1000)
    b = neo.SpikeTrain([0.02, 0.6], units="s", t_stop=1)
    b_ms = b.rescale("ms").magnitude
    per_ms = float((20 / pq.s).rescale(1 / pq.ms).magnitude)
    got = pp.vp_distance(a, b, shift_cost=20 / pq.s)
    want = pp.vp_distance(a.magnitude, b_ms, shift_cost=per_ms)
    assert same(got.distance, want.distance) and got.match1.tolist() == want.match1.tolist()
    # A plain number is a cost per the first train's unit.
    assert same(pp.vp_distance(a, b, shift_cost=0.5).distance,
                pp.vp_distance(a.magnitude, b_ms, shift_cost=0.5).distance)
    trains = [a, b, neo.SpikeTrain([0.3], units="s", t_stop=1)]
    plain = [a.magnitude, b_ms, np.array([300.0])]
    assert np.array_equal(pp.pairwise_distances(trains, shift_cost=20 / pq.s),
                          pp.pairwise_distances(plain, shift_cost=per_ms))
    proto = pp.vp_prototype(trains, shift_cost=20 / pq.s)
    assert proto.prototype.tolist() == pp.vp_prototype(plain, shift_cost=per_ms).prototype.tolist()


pd = pytest.importorskip("pandas")


def test_data_frames_with_a_label_column(rng):
    items = [train(rng, 6) for _ in range(5)]
    frame = pd.DataFrame({"trial": np.repeat([f"t{p}" for p in range(5)], [len(t) for t in items]),
                          "time": np.concatenate(items)})
    frame = frame.sample(frac=1.0, random_state=3)  # rows in any order
    groups = [np.sort(g.time.to_numpy()) for _, g in frame.groupby("trial", sort=False)]
    assert np.array_equal(pp.pairwise_distances(frame, labels="trial", shift_cost=2),
                          pp.pairwise_distances(groups, shift_cost=2))
    got = pp.vp_prototype(frame, labels="trial")
    want = pp.vp_prototype(points=frame.time.to_numpy(), labels=frame.trial.to_numpy())
    assert got.prototype.tolist() == want.prototype.tolist() and got.patterns == want.patterns
    points = pd.DataFrame({"x": rng.integers(0, 4, 12).astype(float),
                           "y": rng.integers(0, 4, 12).astype(float),
                           "label": rng.choice(["a", "b", "c"], 12)})
    got = pp.marginal_prototype(points)
    want = pp.marginal_prototype(points=points[["x", "y"]].to_numpy(), labels=points.label)
    assert np.array_equal(got.prototype, want.prototype) and got.match.tolist() == want.match.tolist()
    assert math.isfinite(got.objective)


def brute_force_optimum(x, y, ins, dele, weights, kinds, power):
    """The least cost over every matching of two tiny patterns."""
    def cost(p, q):
        euclid = sum((w * w) * (a - b) ** 2 for a, b, w, k in zip(p, q, weights, kinds) if k)
        separate = sum(w * abs(a - b) ** power for a, b, w, k in zip(p, q, weights, kinds) if not k)
        return math.sqrt(euclid) ** power + separate

    best = math.inf

    def extend(i, used, total):
        nonlocal best
        if i == len(x):
            best = min(best, total + (len(y) - len(used)) * ins)
            return
        extend(i + 1, used, total + dele)
        for j in range(len(y)):
            if j not in used:
                extend(i + 1, used | {j}, total + cost(x[i], y[j]))

    extend(0, frozenset(), 0.0)
    return best


def test_optimal_distance_is_the_least_cost_matching(rng):
    for case in range(200):
        dims = int(rng.integers(1, 3))
        x, y = pattern(rng, dims, 4), pattern(rng, dims, 4)
        s = dict(insert_cost=float(rng.choice([0.5, 1, 2.5])), delete_cost=float(rng.choice([0.5, 1, 3])),
                 dim_weights=rng.choice([0.5, 1, 2], dims), dim_kinds=rng.choice([0, 1], dims),
                 power=float(rng.choice([1, 2])))
        got = pp.optimal_distance(x, y, **s)
        want = brute_force_optimum(x, y, s["insert_cost"], s["delete_cost"], s["dim_weights"],
                                   s["dim_kinds"], s["power"])
        assert math.isclose(got.distance, want, rel_tol=1e-12, abs_tol=1e-12), (case, x, y, s)
        assert got.match1.dtype == np.int64
        for i, j in enumerate(got.match1):
            if j >= 0:
                assert got.match2[j] == i
        greedy = pp.pattern_distance(x, y, **s)
        assert got.distance <= greedy.distance + 1e-12
