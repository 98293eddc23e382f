"""Properties of every public function, on random small inputs full of ties
(Hypothesis, derandomized, no example database):

- each equals pointproto.raw after conversion, but for the two documented
  differences: a pattern distance is the direct sum of its matching, and
  the nearest-neighbour distance is never capped;
- the optimal distance equals a dense assignment solver's;
- every refused input names its argument (and its index), raises only
  ValueError, TypeError or MemoryError, and leaves out= untouched.
"""

import math

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import given, settings, strategies as st  # noqa: E402

import pointproto as pp  # noqa: E402
from pointproto import raw  # noqa: E402
from oracles import close, direct_sum, pair_cost  # noqa: E402

SETTINGS = settings(max_examples=60, deadline=None, derandomize=True, database=None)
CAP = 99999999.9

times = st.lists(st.integers(0, 24).map(lambda k: k * 0.25), max_size=10)
costs = st.sampled_from([0.0, 0.5, 1.0, 2.0, 3.5])


@st.composite
def pattern_pair(draw, most=6):
    dims = draw(st.integers(1, 3))
    point = st.tuples(*[st.integers(0, 4).map(float) for _ in range(dims)])
    x = draw(st.lists(point, max_size=most))
    y = draw(st.lists(point, max_size=most))
    point_costs = dict(
        insert_cost=draw(costs), delete_cost=draw(costs),
        dim_weights=draw(st.lists(st.sampled_from([0.5, 1.0, 2.0]), min_size=dims, max_size=dims)),
        dim_kinds=draw(st.lists(st.sampled_from([0, 1, 2]), min_size=dims, max_size=dims)),
        power=draw(st.sampled_from([0.5, 1.0, 2.0])))
    return dims, x, y, point_costs


def as_array(points, dims):
    return np.asarray(points, dtype=float).reshape(-1, dims)


@SETTINGS
@given(times, times, costs, costs, costs)
def test_train_distances_are_the_routines(a, b, shift, insert, delete):
    a, b = sorted(a), sorted(b)
    got = pp.vp_distance(a, b, shift_cost=shift, insert_cost=insert, delete_cost=delete)
    want = raw.vpAlg(a, b, shiftCost=shift, insertCost=insert, deleteCost=delete)
    assert got.distance == want.dist
    assert got.match1.tolist() == want.match1 and got.match2.tolist() == want.match2
    msu = pp.msu_distance(a, b, shift_cost=shift, unmatched_cost=insert).distance
    routine = raw.msuDist(a, b, shiftCost=shift, unmatchedCost=insert).dist
    if routine < CAP:
        assert msu == routine
    else:  # where the routine caps: the equal edit distance
        assert msu == pp.vp_distance(a, b, shift_cost=shift, insert_cost=insert,
                                     delete_cost=insert).distance


@SETTINGS
@given(pattern_pair(), st.sampled_from([0.0, 0.25]), st.integers(0, 3), st.booleans())
def test_pattern_distance_is_the_routines_matching_summed_directly(case, tolerance, depth,
                                                                    greedy):
    dims, x, y, point_costs = case
    got = pp.pattern_distance(as_array(x, dims), as_array(y, dims), tolerance=tolerance,
                              search_depth=depth, greedy_only=greedy, **point_costs)
    want = raw.stdist(x, y, insertCost=point_costs["insert_cost"],
                      deleteCost=point_costs["delete_cost"], dimWeights=point_costs["dim_weights"],
                      dimKinds=point_costs["dim_kinds"], power=point_costs["power"],
                      tolerance=tolerance, searchDepth=depth, greedyOnly=int(greedy))
    assert got.match1.tolist() == want.match1 and got.match2.tolist() == want.match2
    assert close(got.distance, direct_sum(x, y, want.match1, **point_costs))
    assert got.distance >= 0
    assert pp.pattern_distance(as_array(x, dims), as_array(x, dims), **point_costs).distance == 0


def assignment_cost(x, y, point_costs):
    """The least cost of a matching, by a dense assignment: rows are the
    points of x and a stand-in for every point of y, columns the points of
    y and a stand-in for every point of x; a point paired with its own
    stand-in is left unmatched, two stand-ins pair at no cost."""
    optimize = pytest.importorskip("scipy.optimize")
    n1, n2 = len(x), len(y)
    w, k, p = point_costs["dim_weights"], point_costs["dim_kinds"], point_costs["power"]
    big = np.full((n1 + n2, n2 + n1), 1e300)
    for i in range(n1):
        for j in range(n2):
            big[i, j] = pair_cost(x[i], y[j], w, k, p)
        big[i, n2 + i] = point_costs["delete_cost"]
    for j in range(n2):
        big[n1 + j, j] = point_costs["insert_cost"]
    big[n1:, n2:] = 0.0
    rows, cols = optimize.linear_sum_assignment(big)
    return float(big[rows, cols].sum())


@SETTINGS
@given(pattern_pair(most=5))
def test_the_optimal_distance_is_the_least_cost_matching(case):
    dims, x, y, point_costs = case
    got = pp.optimal_distance(as_array(x, dims), as_array(y, dims), **point_costs)
    assert close(got.distance, assignment_cost(x, y, point_costs))
    assert close(got.distance, direct_sum(x, y, got.match1.tolist(), **point_costs))
    greedy = pp.pattern_distance(as_array(x, dims), as_array(y, dims), **point_costs)
    assert got.distance <= greedy.distance + 1e-12


@SETTINGS
@given(st.lists(times, max_size=7), st.sampled_from(["vp", "msu"]), costs, st.integers(1, 3))
def test_matrix_entries_are_the_single_distances(trains, metric, shift, threads):
    square = pp.pairwise_distances(trains, metric=metric, shift_cost=shift, n_jobs=threads)
    single = pp.vp_distance if metric == "vp" else pp.msu_distance
    for i in range(len(trains)):
        assert square[i, i] == 0
        for j in range(i + 1, len(trains)):
            want = single(trains[i], trains[j], shift_cost=shift).distance
            assert square[i, j] == want and square[j, i] == want


@SETTINGS
@given(st.lists(times.filter(len), min_size=1, max_size=4), costs, costs, costs)
def test_train_prototypes_are_the_routines(trains, shift, insert, delete):
    for ours, theirs in ((pp.vp_prototype, raw.vpProto), (pp.msu_prototype, raw.msuProto)):
        got = ours(trains, shift_cost=shift, insert_cost=insert, delete_cost=delete)
        want = theirs(trains, shiftCost=shift, insertCost=insert, deleteCost=delete)
        assert got.prototype.tolist() == want.proto
        assert got.objective == want.objective


@settings(max_examples=30, deadline=None, derandomize=True, database=None)
@given(pattern_pair(most=4), pattern_pair(most=4))
def test_pattern_prototypes_are_the_routines(first, second):
    dims, x, y, point_costs = first
    patterns = [p for p in (x, y, second[1][:3]) if p] or [[(0.0,) * dims]]
    patterns = [[tuple(q[:dims]) + (0.0,) * (dims - len(q)) for q in p] for p in patterns]
    arrays = [as_array(p, dims) for p in patterns]
    routine_costs = dict(insertCost=point_costs["insert_cost"],
                         deleteCost=point_costs["delete_cost"],
                         dimWeights=point_costs["dim_weights"], dimKinds=point_costs["dim_kinds"],
                         power=point_costs["power"])
    got = pp.grid_prototype(arrays, **point_costs)
    want = raw.kernProto(patterns, **routine_costs)
    assert [tuple(q) for q in got.prototype.tolist()] == want.proto
    assert got.objective == want.objective and got.match.tolist() == want.protoMatch
    got = pp.marginal_prototype(arrays, **point_costs)
    want = raw.margPT(patterns, **routine_costs)
    assert [tuple(q) for q in got.prototype.tolist()] == want.proto
    assert close(got.objective, want.objective)
    assert got.match.tolist() == want.protoMatch


# --- refusals ------------------------------------------------------------------------

TRAIN_CALLS = {
    "vp_distance": (lambda **k: pp.vp_distance([0.5, 1.0], [0.75], **k),
                    ["shift_cost", "insert_cost", "delete_cost"]),
    "msu_distance": (lambda **k: pp.msu_distance([0.5, 1.0], [0.75], **k),
                     ["shift_cost", "unmatched_cost"]),
    "pairwise_distances": (lambda **k: pp.pairwise_distances([[0.5, 1.0], [0.75]], **k),
                           ["shift_cost", "insert_cost", "delete_cost"]),
    "cross_distances": (lambda **k: pp.cross_distances([[0.5]], [[0.75], []], **k),
                        ["shift_cost", "insert_cost", "delete_cost"]),
    "pattern_distance": (lambda **k: pp.pattern_distance([[0, 1], [2, 2]], [[1, 1]], **k),
                         ["insert_cost", "delete_cost", "power", "tolerance", "search_depth",
                          "dim_weights"]),
    "optimal_distance": (lambda **k: pp.optimal_distance([[0, 1], [2, 2]], [[1, 1]], **k),
                         ["insert_cost", "delete_cost", "power", "dim_weights"]),
    "vp_prototype": (lambda **k: pp.vp_prototype([[0.5, 1.0], [0.75]], **k),
                     ["shift_cost", "insert_cost", "delete_cost", "tolerance", "cand_gap",
                      "weights", "max_size"]),
    "grid_prototype": (lambda **k: pp.grid_prototype([[[0, 1], [2, 2]], [[1, 1]]], **k),
                       ["insert_cost", "power", "dim_tolerance", "dim_max_values",
                        "max_candidates", "weights"]),
    "marginal_prototype": (lambda **k: pp.marginal_prototype([[[0, 1], [2, 2]], [[1, 1]]], **k),
                           ["lattice_sizes", "spacing_frac", "max_lattice", "search_depth",
                            "max_size", "tolerance"]),
}
# Settings whose default is None: None is no refusal for them.
DEFAULT_NONE = {"dim_weights", "weights", "max_size"}
WHOLE = {"search_depth", "max_size", "dim_max_values", "max_candidates", "lattice_sizes",
         "max_lattice"}
BAD_VALUES = st.sampled_from([-1.0, -0.5, math.nan, math.inf, -math.inf, 10**400, "1", None,
                              [1, 2, 3], object()])


@SETTINGS
@given(st.sampled_from(sorted(TRAIN_CALLS)), st.data(), BAD_VALUES)
def test_a_refused_setting_names_its_keyword(function, data, bad):
    call, keywords = TRAIN_CALLS[function]
    keyword = data.draw(st.sampled_from(keywords))
    if keyword in DEFAULT_NONE and bad is None:
        bad = -1
    if keyword in WHOLE and isinstance(bad, float) and math.isfinite(bad):
        bad = -1
    with pytest.raises((ValueError, TypeError, MemoryError)) as refused:
        call(**{keyword: bad})
    assert keyword in str(refused.value)


@SETTINGS
@given(st.lists(times, min_size=1, max_size=5), st.data())
def test_a_bad_time_is_named_by_its_index_and_out_is_untouched(trains, data):
    item = data.draw(st.integers(0, len(trains) - 1))
    trains[item] = list(trains[item]) + [0.5]
    point = data.draw(st.integers(0, len(trains[item]) - 1))
    trains[item][point] = data.draw(st.sampled_from([math.nan, math.inf, -math.inf]))
    with pytest.raises(ValueError, match=rf"collection\[{item}\]\[{point}\] is"):
        pp.pairwise_distances(trains)
    with pytest.raises(ValueError, match=rf"a\[{point}\] is"):
        pp.vp_distance(trains[item], [1.0])
    distributed = pytest.importorskip("pointproto.distributed")
    out = np.full((len(trains), len(trains)), 3.0)
    with pytest.raises(ValueError, match=rf"collection\[{item}\]\[{point}\] is"):
        distributed.pairwise_distances(trains, out=out)
    assert np.all(out == 3.0)
