"""Matrices of items whose points carry marks (the unit of a spike, the type
of a point) and the banded edit distance: every entry is the single-pair
function's distance of that pair, to the bit."""

import numpy as np
import pytest

import pointproto as pp

INF = float("inf")


def unit_trains(rng, count, units=("u", "v", 7)):
    """Trains with many tied times (quarters of a unit), each time with a unit."""
    out = []
    for _ in range(count):
        n = int(rng.integers(0, 9))
        out.append((rng.integers(0, 12, n) / 4.0, [units[k] for k in rng.integers(0, len(units), n)]))
    return out


def marked_patterns(rng, count):
    out = []
    for _ in range(count):
        n = int(rng.integers(0, 7))
        out.append((rng.integers(0, 4, (n, 2)).astype(float), list(rng.integers(0, 3, n))))
    return out


def single(metric, first, second, settings):
    """The distance of one pair by the package's function of that metric."""
    (t1, l1), (t2, l2) = first, second
    if metric == "multiunit":
        return pp.multiunit_distance(t1, t2, l1, l2, **settings).distance
    if metric == "vanrossum":
        return pp.vanrossum_distance(t1, t2, units_a=l1, units_b=l2, **settings).distance
    return pp.optimal_distance(t1, t2, marks=(l1, l2), **settings).distance


CASES = [
    ("multiunit", dict(shift_cost=1.5, label_cost=0.5)),
    ("multiunit", dict(shift_cost=4.0, label_cost=INF, insert_cost=0.7)),
    ("multiunit", dict(label_cost=0.0)),
    ("vanrossum", dict(time_constant=0.5, unit_mixing=0.3)),
    ("vanrossum", dict(time_constant=2.0, unit_mixing=1.0)),
    ("vanrossum", dict(time_constant=1.0, unit_mixing=0.0)),
    ("optimal", dict(label_cost=0.75)),
    ("optimal", dict(label_cost=INF, power=2.0, insert_cost=0.6)),
]


@pytest.mark.parametrize("metric, settings", CASES)
def test_every_entry_is_the_single_pair_distance(metric, settings, rng):
    make = marked_patterns if metric == "optimal" else unit_trains
    xs, ys = make(rng, 9), make(rng, 4)
    word = "marks" if metric == "optimal" else "units"
    items_x, labels_x = [x for x, _ in xs], [l for _, l in xs]
    items_y, labels_y = [y for y, _ in ys], [l for _, l in ys]
    want = np.array([[single(metric, a, b, settings) for b in xs] for a in xs])
    square = pp.pairwise_distances(items_x, metric=metric, n_jobs=3, **{word: labels_x},
                                   **settings)
    # The lower triangle is the upper one mirrored, as for every matrix.
    upper = np.triu_indices(len(xs), 1)
    assert np.array_equal(square[upper], want[upper])
    assert np.array_equal(square, square.T) and np.all(np.diag(square) == 0)
    condensed = pp.pairwise_distances(items_x, metric=metric, condensed=True, n_jobs=1,
                                      **{word: labels_x}, **settings)
    assert np.array_equal(condensed, want[upper])
    cross = np.array([[single(metric, a, b, settings) for b in ys] for a in xs])
    assert np.array_equal(pp.pairwise_distances(items_x, items_y, metric=metric,
                                                **{word: (labels_x, labels_y)}, **settings),
                          cross)
    assert np.array_equal(pp.cross_distances(items_x, items_y, metric=metric, rows=(2, 7),
                                             **{word: (labels_x, labels_y)}, **settings),
                          cross[2:7])
    chunks = pp.pairwise_distances_chunked(items_x, metric=metric, working_memory=200 / 2**20,
                                           **{word: labels_x}, **settings)
    assert np.array_equal(np.vstack(list(chunks)), square)


def test_units_as_lists_of_trains_or_annotations(rng):
    """The three ways multiunit_distance takes units give the same matrix."""
    xs = unit_trains(rng, 6, units=(0, 1, 2))
    per_unit = [[t[np.array(l, dtype=int) == u] for u in range(3)] for t, l in xs]
    settings = dict(shift_cost=2.0, label_cost=0.4)
    by_labels = pp.pairwise_distances([t for t, _ in xs], metric="multiunit",
                                      units=[l for _, l in xs], **settings)
    assert np.array_equal(pp.pairwise_distances(per_unit, metric="multiunit", **settings),
                          by_labels)
    neo = pytest.importorskip("neo")
    import quantities as pq
    trains = [neo.SpikeTrain(t * pq.s, t_stop=10 * pq.s, array_annotations={"unit": np.array(l)})
              for t, l in xs]
    assert np.array_equal(pp.pairwise_distances(trains, metric="multiunit", units="unit",
                                                **settings), by_labels)


REFUSALS = [
    (dict(metric="multiunit", X=[[0.1, 0.2], [0.3]]), TypeError,
     r"collection\[0\] needs its units"),
    (dict(metric="multiunit", X=[[0.1, 0.2], [0.3]], units=[["a"], ["b"]]), ValueError,
     r"units\[0\] has 1 entries but collection\[0\] has 2 times"),
    (dict(metric="multiunit", X=[[0.1], [0.3]], units=[["a"]]), ValueError,
     "units of 1 items but collection has 2"),
    (dict(metric="multiunit", X=[[0.1], [0.3]], Y=[[0.2]], units=[["a"], ["b"], ["c"]]),
     TypeError,
     r"a pair \(units of X, units of Y\)"),
    (dict(metric="optimal", X=[[[0, 0]]], units=[["a"]]), TypeError, "takes marks=, not units="),
    (dict(metric="optimal", X=[[[0, 0]], [[1, 1], [2, 2]]], marks=[["a"], ["b"]]), ValueError,
     r"marks\[1\] has 1 entries but collection\[1\] has 2 points"),
    (dict(metric="vp", X=[[0.1], [0.3]], units=[["a"], ["b"]]), TypeError, "units"),
    (dict(metric="multiunit", X=[[[0.1]], [[0.3]]], label_cost=-1), ValueError, "label_cost"),
    (dict(X=[[0.1], [0.3]], banded=True, shift_costs=[1, 2]), TypeError,
     "banded=True computes one distance at one shift_cost; not with shift_costs"),
]


@pytest.mark.parametrize("call, error, text", REFUSALS)
def test_refusals_name_the_keywords(call, error, text):
    call = dict(call)
    X, Y = call.pop("X"), call.pop("Y", None)
    with pytest.raises(error, match=text):
        pp.pairwise_distances(X, Y, **call)


def test_the_banded_distance_is_within_its_bound(rng):
    # Bursts apart by gaps: the segments the banded distance sums apart.
    trains = [np.concatenate([b * 50 + rng.uniform(0, 3, int(rng.integers(0, 30)))
                              for b in range(6)]) for _ in range(6)]
    trains[2] = np.round(trains[2] * 4) / 4  # ties
    trains[3] = trains[2][::-1].copy()  # unsorted
    settings = dict(shift_cost=0.8, insert_cost=1.1, delete_cost=0.9)
    eps = 2.0 ** -53
    banded = pp.pairwise_distances(trains, banded=True, **settings)
    for i, a in enumerate(trains):
        for j, b in enumerate(trains):
            full = pp.vp_distance(a, b, **settings).distance
            got = pp.vp_distance(a, b, banded=True, **settings)
            assert isinstance(got, pp.Distance)
            k = 2 * (len(a) + len(b)) + 2
            g = k * eps / (1 - k * eps)
            assert abs(got.distance - full) <= 2 * g / (1 - g) * full
            if i < j:
                assert banded[i, j] == got.distance
    # Whole numbers: every sum is exact, so the bits agree.
    whole = [np.round(t) for t in trains]
    assert np.array_equal(pp.pairwise_distances(whole, banded=True),
                          pp.pairwise_distances(whole))
    with pytest.raises(TypeError, match="not with shift_costs"):
        pp.vp_distance([0.1], [0.2], banded=True, shift_costs=[1.0])
    with pytest.raises(TypeError, match="banded"):
        pp.vp_distance([0.1], [0.2], banded="yes")
