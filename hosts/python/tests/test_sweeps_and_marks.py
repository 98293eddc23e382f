"""Many shift costs in one call, the edit distance as a function of the
shift cost, spikes and points that carry categories (units, marks), the van
Rossum distance, and the spa normalisation of the optimal matching, each
against an independent formulation: the routine vpAlg at each cost, brute
force over matchings on tiny inputs, the direct sum of exponentials."""

import itertools
import math

import numpy as np
import pytest

import pointproto as pp
from pointproto import raw

INF = math.inf
COSTS = [0.0, 0.5, 1.0, 2.0, 5.0, 20.0, INF]


def tie_heavy_trains(rng, count, most=9):
    """Trains on a coarse grid: many equal times and equal differences."""
    return [np.sort(rng.integers(0, 12, int(rng.integers(0, most))) * 0.25)
            for _ in range(count)]


def coincident_limit(a, b, insert_cost=1.0, delete_cost=1.0):
    """The distance at an infinite shift cost: only equal times pair up."""
    common = sum(min(np.sum(a == t), np.sum(b == t)) for t in set(a.tolist()))
    return (len(a) - common) * delete_cost + (len(b) - common) * insert_cost


def vp_alg(a, b, q, insert_cost=1.0, delete_cost=1.0):
    return raw.vpAlg(list(a), list(b), shiftCost=q, insertCost=insert_cost,
                     deleteCost=delete_cost).dist


@pytest.mark.parametrize("insert_cost, delete_cost", [(1.0, 1.0), (0.3, 2.5)])
def test_each_shift_cost_is_vp_alg_at_that_cost_bit_for_bit(rng, insert_cost, delete_cost):
    trains = tie_heavy_trains(rng, 14)
    for a, b in itertools.combinations(trains, 2):
        got = pp.vp_distance(a, b, shift_costs=COSTS, insert_cost=insert_cost,
                             delete_cost=delete_cost).distance
        assert got.shape == (len(COSTS),)
        for q, d in zip(COSTS[:-1], got[:-1]):
            assert d == vp_alg(a, b, q, insert_cost, delete_cost), q
        # A sum of unmatched costs: equal but for the order of the additions.
        assert math.isclose(got[-1], coincident_limit(a, b, insert_cost, delete_cost),
                            rel_tol=1e-15)


def test_matrices_hold_one_matrix_per_shift_cost(rng):
    trains = tie_heavy_trains(rng, 9)
    n, q = len(trains), [0.0, 1.0, 5.0, INF]
    condensed = pp.pairwise_distances(trains, shift_costs=q, condensed=True)
    square = pp.pairwise_distances(trains, shift_costs=q)
    assert condensed.shape == (len(q), n * (n - 1) // 2) and square.shape == (len(q), n, n)
    pairs = list(itertools.combinations(range(n), 2))
    for k, cost in enumerate(q):
        # Unit costs: the sums at an infinite cost are whole numbers, exact.
        want = [coincident_limit(trains[i], trains[j]) if cost == INF
                else vp_alg(trains[i], trains[j], cost) for i, j in pairs]
        assert condensed[k].tolist() == want
        assert np.array_equal(square[k], pp.squareform(condensed[k]))
    block = pp.cross_distances(trains[:4], trains, shift_costs=q, n_jobs=2)
    assert block.shape == (len(q), 4, n)
    assert np.array_equal(block, pp.pairwise_distances(trains[:4], trains, shift_costs=q))
    for k, cost in enumerate(q[:-1]):
        assert block[k, 1, 5] == vp_alg(trains[1], trains[5], cost)
    blocks = list(pp.pairwise_distances_chunked(trains, shift_costs=q,
                                                working_memory=8 * n * len(q) * 2 / 2**20))
    assert blocks[0].shape == (len(q), 2, n)
    assert np.array_equal(np.concatenate(blocks, axis=1), square)
    # One cost in a list: still a stack of one.
    assert pp.pairwise_distances(trains, shift_costs=[2.0]).shape == (1, n, n)


@pytest.mark.parametrize("call, error, text", [
    (lambda: pp.vp_distance([1.0], [2.0], shift_cost=3, shift_costs=[1, 2]), TypeError,
     "shift_cost or shift_costs"),
    (lambda: pp.pairwise_distances([[1.0], [2.0]], shift_cost=3, shift_costs=[1, 2]), TypeError,
     "shift_cost or shift_costs"),
    (lambda: pp.vp_distance([1.0], [2.0], shift_costs=[1, -2]), ValueError, r"shift_costs\[1\]"),
    (lambda: pp.vp_distance([1.0], [2.0], shift_costs=[]), ValueError, "shift_costs"),
    (lambda: pp.pairwise_distances([[1.0], [2.0]], metric="msu", shift_costs=[1]), TypeError,
     "shift_costs"),
])
def test_shift_cost_lists_are_refused_where_they_do_not_belong(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_the_profile_is_the_distance_at_every_shift_cost(rng):
    for _ in range(25):
        a, b = tie_heavy_trains(rng, 2, most=12)
        profile = pp.vp_distance_profile(a, b, insert_cost=1.0, delete_cost=1.5)
        assert len(profile.breakpoints) <= min(len(a), len(b)) + 1
        assert profile.breakpoints[0] == 0 and np.all(np.diff(profile.breakpoints) > 0)
        assert np.all(np.diff(profile.slopes) < 0) and profile.slopes[-1] == 0
        qs = np.concatenate([profile.breakpoints, rng.uniform(0, 2 * profile.breakpoints[-1] + 1, 8)])
        for q in qs:
            want = vp_alg(a, b, q, 1.0, 1.5)
            assert math.isclose(profile(q), want, rel_tol=1e-12, abs_tol=1e-12), q
        # Each piece is a line of its number of pairs: unmatched costs as intercept.
        assert np.allclose(profile.intercepts,
                           (len(b) - profile.pairs) * 1.0 + (len(a) - profile.pairs) * 1.5)


def test_the_profile_plots(tmp_path):
    profile = pp.vp_distance_profile([0.1, 0.5, 0.9], [0.2, 0.6])
    ax = profile.plot()
    xs, ys = ax.lines[0].get_data()
    assert np.allclose(ys, [vp_alg([0.1, 0.5, 0.9], [0.2, 0.6], q) for q in xs])
    ax.figure.savefig(tmp_path / "profile.png")


# --- categories ----------------------------------------------------------------------

def brute_force(a, ua, b, ub, q, k, ins=1.0, dele=1.0):
    """The least cost over every partial matching of the spikes (pairs of
    different units cost k more; at k = inf they are not made)."""
    best = INF
    n1, n2 = len(a), len(b)
    for size in range(min(n1, n2) + 1):
        for left in itertools.combinations(range(n1), size):
            for right in itertools.permutations(range(n2), size):
                cost = 0.0
                for i, j in zip(left, right):
                    extra = 0.0 if ua[i] == ub[j] else k
                    cost += q * abs(a[i] - b[j]) + extra
                best = min(best, cost + (n1 - size) * dele + (n2 - size) * ins)
    return best


def random_units(rng, units, most):
    times = rng.integers(0, 8, int(rng.integers(0, most + 1))) * 0.5
    return times, [f"u{int(u)}" for u in rng.integers(0, units, times.size)]


@pytest.mark.parametrize("units", [1, 2, 3])
@pytest.mark.parametrize("k", [0.0, 0.5, 2.0, INF])
def test_multiunit_is_the_least_cost_matching(rng, units, k):
    for _ in range(6):
        a, ua = random_units(rng, units, 4)
        b, ub = random_units(rng, units, 4)
        got = pp.multiunit_distance(a, b, ua, ub, shift_cost=0.7, label_cost=k,
                                    insert_cost=1.0, delete_cost=1.3)
        want = brute_force(a, ua, b, ub, 0.7, k, 1.0, 1.3)
        assert math.isclose(got.distance, want, rel_tol=1e-12, abs_tol=1e-12)
        # The matching returned gives the distance.
        pairs = [(i, j) for i, j in enumerate(got.match1) if j >= 0]
        assert all(got.match2[j] == i for i, j in pairs)
        if k == INF:
            assert all(ua[i] == ub[j] for i, j in pairs)


def test_multiunit_limits_are_labelled_lines_and_the_pooled_train(rng):
    for _ in range(10):
        per_unit_a = tie_heavy_trains(rng, 3, most=7)
        per_unit_b = tie_heavy_trains(rng, 3, most=7)
        separate = sum(vp_alg(x, y, 2.0) for x, y in zip(per_unit_a, per_unit_b))
        got = pp.multiunit_distance(per_unit_a, per_unit_b, shift_cost=2.0, label_cost=INF)
        assert math.isclose(got.distance, separate, rel_tol=1e-12, abs_tol=1e-12)
        pooled = vp_alg(np.sort(np.concatenate(per_unit_a)), np.sort(np.concatenate(per_unit_b)),
                        2.0)
        got = pp.multiunit_distance(per_unit_a, per_unit_b, shift_cost=2.0, label_cost=0.0)
        assert math.isclose(got.distance, pooled, rel_tol=1e-12, abs_tol=1e-12)


@pytest.mark.parametrize("call, error, text", [
    (lambda: pp.multiunit_distance([0.1, 0.2], [0.3], ["a"], ["a"]), ValueError, "units_a"),
    (lambda: pp.multiunit_distance(np.array([0.1]), [[0.3]]), TypeError, "units"),
    (lambda: pp.multiunit_distance([[0.1]], [[0.3]], label_cost=-1), ValueError, "label_cost"),
])
def test_multiunit_refusals(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_marks_of_patterns_cost_label_cost(rng):
    for _ in range(12):
        x = rng.integers(0, 4, (int(rng.integers(0, 4)), 2)) * 0.5
        y = rng.integers(0, 4, (int(rng.integers(0, 4)), 2)) * 0.5
        mx = list(rng.choice(["on", "off"], len(x)))
        my = list(rng.choice(["on", "off"], len(y)))
        for k in (0.0, 0.4, INF):
            got = pp.optimal_distance(x, y, marks=(mx, my), label_cost=k)
            best = INF
            for size in range(min(len(x), len(y)) + 1):
                for left in itertools.combinations(range(len(x)), size):
                    for right in itertools.permutations(range(len(y)), size):
                        c = sum(math.dist(x[i], y[j]) + (0 if mx[i] == my[j] else k)
                                for i, j in zip(left, right))
                        best = min(best, c + len(x) + len(y) - 2 * size)
            assert math.isclose(got.distance, best, rel_tol=1e-12, abs_tol=1e-12)
        # label_cost 0: the marks change nothing.
        assert math.isclose(pp.optimal_distance(x, y, marks=(mx, my), label_cost=0).distance,
                            pp.optimal_distance(x, y).distance, rel_tol=1e-12, abs_tol=1e-12)
    with pytest.raises(ValueError, match="marks"):
        pp.optimal_distance([[0, 0]], [[1, 1]], marks=(["a", "b"], ["a"]))


# --- van Rossum -----------------------------------------------------------------------

def van_rossum_direct(a, b, tau):
    """D^2 = (1/2) sum over pairs of e^(-|t - s| / tau) with signs, by the
    direct double sum."""
    def k(u, v):
        return sum(math.exp(-abs(s - t) / tau) for s in u for t in v)
    return math.sqrt(max((k(a, a) + k(b, b) - 2 * k(a, b)) / 2, 0.0))


@pytest.mark.parametrize("tau", [0.05, 0.5, 3.0])
def test_van_rossum_is_the_direct_sum(rng, tau):
    trains = [np.sort(rng.uniform(0, 5, int(rng.integers(0, 15)))) for _ in range(8)]
    square = pp.pairwise_distances(trains, metric="vanrossum", time_constant=tau)
    for i, j in itertools.combinations(range(len(trains)), 2):
        want = van_rossum_direct(trains[i], trains[j], tau)
        got = pp.vanrossum_distance(trains[i], trains[j], time_constant=tau).distance
        assert math.isclose(got, want, rel_tol=1e-12, abs_tol=1e-12)
        assert math.isclose(square[i, j], want, rel_tol=1e-12, abs_tol=1e-12)


def test_van_rossum_limits():
    a, b = [0.1, 0.5, 0.9], [0.1, 0.7]
    # tau = 0: each spike without a coincident partner adds 1/2 to D^2.
    assert math.isclose(pp.vanrossum_distance(a, b, time_constant=0.0).distance, math.sqrt(3 / 2))
    # A very long tau: the difference of the counts, over sqrt(2).
    far = pp.vanrossum_distance(a, b, time_constant=1e9).distance
    assert math.isclose(far, 1 / math.sqrt(2), rel_tol=1e-6)


# --- spatstat's normalisation -------------------------------------------------------

def spa_brute(x, y, cutoff, order):
    """((sum over the pairs of min(d, c)^q + c^q for every point of the larger
    pattern left over) / max(n1, n2))^(1/q), the least over every matching
    of the smaller pattern into the larger."""
    small, large = (x, y) if len(x) <= len(y) else (y, x)
    if len(large) == 0:
        return 0.0
    best = INF
    for image in itertools.permutations(range(len(large)), len(small)):
        c = sum(min(math.dist(small[i], large[j]), cutoff) ** order for i, j in enumerate(image))
        best = min(best, c + cutoff ** order * (len(large) - len(small)))
    return (best / len(large)) ** (1 / order)


@pytest.mark.parametrize("cutoff, order", [(0.5, 1.0), (2.0, 1.0), (1.0, 2.0), (0.8, 3.0)])
def test_spa_normalisation_is_the_definition(rng, cutoff, order):
    patterns = [rng.uniform(0, 2, (int(rng.integers(0, 5)), 2)) for _ in range(7)]
    square = pp.pairwise_distances(patterns, metric="optimal", normalize="spa", cutoff=cutoff,
                                   order=order)
    condensed = pp.pairwise_distances(patterns, metric="optimal", normalize="spa",
                                      cutoff=cutoff, order=order, condensed=True)
    assert np.array_equal(pp.squareform(condensed), square)
    for i, j in itertools.combinations(range(len(patterns)), 2):
        want = spa_brute(patterns[i], patterns[j], cutoff, order)
        got = pp.optimal_distance(patterns[i], patterns[j], normalize="spa", cutoff=cutoff,
                                  order=order).distance
        assert math.isclose(got, want, rel_tol=1e-12, abs_tol=1e-12)
        assert math.isclose(square[i, j], want, rel_tol=1e-12, abs_tol=1e-12)


@pytest.mark.parametrize("settings, error", [
    (dict(normalize="spa"), TypeError),
    (dict(normalize="spa", cutoff=1, insert_cost=3), TypeError),
    (dict(normalize="ace", cutoff=1), ValueError),
    (dict(cutoff=1), TypeError),
    (dict(normalize="spa", cutoff=-1), ValueError),
    (dict(normalize="spa", cutoff=1, order=0.5), ValueError),
])
def test_spa_settings_refused(settings, error):
    with pytest.raises(error):
        pp.optimal_distance([[0, 0]], [[1, 1]], **settings)


def test_costs_and_time_constants_follow_the_trains_units():
    neo = pytest.importorskip("neo")
    pq = pytest.importorskip("quantities")
    a = neo.SpikeTrain([100, 500, 730] * pq.ms, t_stop=1 * pq.s)
    b = neo.SpikeTrain([0.12, 0.7] * pq.s, t_stop=1 * pq.s)
    plain_a, plain_b = [0.1, 0.5, 0.73], [0.12, 0.7]
    want = pp.vp_distance(plain_a, plain_b, shift_costs=[1, 2, 1000]).distance
    # a is in ms: 2 / s is 0.002 per ms; the distances are the same.
    for costs in ([1 / pq.s, 2 / pq.s, 1000 / pq.s], [1, 2, 1000] / pq.s):
        got = pp.vp_distance(a, b, shift_costs=costs).distance
        assert np.allclose(got, want, rtol=1e-12)
    # The neo trains bring their t_stop (1 s) as the end of the window.
    tau = pp.vanrossum_distance(plain_a, plain_b, time_constant=0.1, time_stop=1.0).distance
    assert math.isclose(pp.vanrossum_distance(a, b, time_constant=100 * pq.ms).distance, tau,
                        rel_tol=1e-12)
    with pytest.raises(ValueError, match="time_constant"):
        pp.vanrossum_distance(plain_a, plain_b, time_constant=0.1 * pq.s)


def test_units_from_neo_annotations():
    neo = pytest.importorskip("neo")
    pq = pytest.importorskip("quantities")
    a = neo.SpikeTrain([0.1, 0.5, 0.7] * pq.s, t_stop=1 * pq.s,
                       array_annotations={"unit": np.array([1, 2, 2])})
    b = neo.SpikeTrain([0.12, 0.5] * pq.s, t_stop=1 * pq.s,
                       array_annotations={"unit": np.array([2, 2])})
    want = pp.multiunit_distance([0.1, 0.5, 0.7], [0.12, 0.5], [1, 2, 2], [2, 2], label_cost=0.3)
    got = pp.multiunit_distance(a, b, "unit", "unit", label_cost=0.3)
    assert got.distance == want.distance
    with pytest.raises(ValueError, match="array annotation"):
        pp.multiunit_distance(a, b, "channel", "unit")


def van_rossum_units_direct(a, ua, b, ub, tau, mixing):
    """D^2 = (1/2) sum over every pair of spikes (a's signed +1, b's -1) of
    the signs, the weight of their units (1 for one unit, mixing for two)
    and e^(-|t - s| / tau)."""
    spikes = [(t, u, 1.0) for t, u in zip(a, ua)] + [(t, u, -1.0) for t, u in zip(b, ub)]
    total = sum(s * r * (1.0 if u == v else mixing) * math.exp(-abs(t - q) / tau)
                for t, u, s in spikes for q, v, r in spikes)
    return math.sqrt(max(total / 2, 0.0))


@pytest.mark.parametrize("mixing", [0.0, 0.4, 1.0])
def test_multi_unit_van_rossum_is_the_direct_sum(rng, mixing):
    for _ in range(8):
        a, ua = random_units(rng, 3, 6)
        b, ub = random_units(rng, 3, 6)
        a, b = a + rng.uniform(0, 0.1, a.size), b + rng.uniform(0, 0.1, b.size)
        got = pp.vanrossum_distance(a, b, time_constant=0.7, unit_mixing=mixing, units_a=ua,
                                    units_b=ub).distance
        want = van_rossum_units_direct(a, ua, b, ub, 0.7, mixing)
        assert math.isclose(got, want, rel_tol=1e-12, abs_tol=1e-12)
    # Pooled units: the single-unit distance of the merged trains.
    merged = pp.vanrossum_distance([[0.1, 0.4], [0.2]], [[0.3], [0.15]], unit_mixing=1.0)
    assert math.isclose(merged.distance,
                        pp.vanrossum_distance([0.1, 0.2, 0.4], [0.15, 0.3]).distance,
                        rel_tol=1e-12)
