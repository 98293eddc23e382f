"""Bad input is refused before any library call, with the exception class and
a message naming the argument and the first bad index; no input crashes the
interpreter or makes it allocate without bound."""

import math

import numpy as np
import pytest

import pointproto as pp
from pointproto import _memory

nan, inf = float("nan"), float("inf")
# Views of 2^31 elements that take no memory: refused by their shape alone.
HUGE_TRAIN = np.broadcast_to(np.float64(0), (2**31,))
HUGE_PATTERN = np.broadcast_to(np.float64(0), (2**31, 1))
# Trains and patterns small to hold whose pairs' table would not fit in memory.
BEYOND = int(math.isqrt(8 * (_memory.available().nbytes))) + 1
SQUARE = np.array([[0.0, 0.0], [1.0, 0.0], [0.0, 1.0], [1.0, 1.0]])

CASES = [
    # non-finite times and coordinates
    ("nan time", lambda: pp.vp_distance([nan, 1], [1, 2]), ValueError, r"a\[0\] is NaN; it must be finite"),
    ("inf time", lambda: pp.msu_distance([0, 1], [1, inf]), ValueError, r"b\[1\] is infinity"),
    ("nan coordinate", lambda: pp.pattern_distance([[0, 1], [nan, 2]], [[0, 0]]), ValueError,
     r"x\[1, 0\] is NaN"),
    ("nan in a collection", lambda: pp.pairwise_distances([[1, 2], [3, nan]]), ValueError,
     r"collection\[1\]\[1\]"),
    ("nan in points", lambda: pp.vp_prototype(points=[1, nan], labels=[0, 0]), ValueError,
     r"points\[1\]"),
    ("nan in the points of a matrix",
     lambda: pp.pairwise_distances(points=[0.1, 0.5, nan, 0.7], labels=["b", "a", "a", "b"]),
     ValueError, r"pairwise_distances: points\[2\] is NaN"),
    ("nan in the points kept by dropna",
     lambda: pp.pairwise_distances(points=[[0, 1], [9, 9], [2, nan]], labels=[2, None, 1],
                                   metric="stdist", dropna=True),
     ValueError, r"points\[2, 1\] is NaN"),
    ("inf in patterns", lambda: pp.grid_prototype([SQUARE, [[0, inf]]]), ValueError,
     r"patterns\[1\]\[0, 1\]"),
    # costs, weights and other settings
    ("negative shift cost", lambda: pp.vp_distance([1], [2], shift_cost=-1), ValueError,
     r"shift_cost is -1; it must be >= 0"),
    ("infinite insert cost", lambda: pp.pattern_distance(SQUARE, SQUARE, insert_cost=inf),
     ValueError, r"insert_cost is infinity"),
    ("nan unmatched cost", lambda: pp.msu_distance([1], [2], unmatched_cost=nan), ValueError,
     r"unmatched_cost"),
    ("negative pattern weight", lambda: pp.msu_prototype([[1], [2]], weights=[1, -1]), ValueError,
     r"weights\[1\] is -1; it must be >= 0"),
    ("weights of another length", lambda: pp.vp_prototype([[1], [2]], weights=[1, 1, 1]),
     ValueError, r"weights has 3 values; it takes 1 or 2"),
    ("negative dimension weight", lambda: pp.pattern_distance(SQUARE, SQUARE, dim_weights=[1, -2]),
     ValueError, r"dim_weights\[1\] is -2"),
    ("nan dimension weight", lambda: pp.marginal_prototype([SQUARE], dim_weights=[nan, 1]),
     ValueError, r"dim_weights\[0\] is NaN"),
    ("power zero", lambda: pp.pattern_distance(SQUARE, SQUARE, power=0), ValueError, r"power"),
    ("nan tolerance", lambda: pp.vp_prototype([[1]], tolerance=nan), ValueError, r"tolerance"),
    ("negative prototype tolerance", lambda: pp.marginal_prototype([SQUARE], tolerance=-0.5),
     ValueError, r"tolerance is -0.5; it must be >= 0"),
    ("negative search depth", lambda: pp.pattern_distance(SQUARE, SQUARE, search_depth=-1),
     ValueError, r"search_depth is -1"),
    ("fractional search depth", lambda: pp.pattern_distance(SQUARE, SQUARE, search_depth=1.5),
     TypeError, r"search_depth must be an integer"),
    ("greedy_only not a flag", lambda: pp.pattern_distance(SQUARE, SQUARE, greedy_only="no"),
     TypeError, r"greedy_only"),
    ("cost that is a string", lambda: pp.vp_distance([1], [2], insert_cost="1"), TypeError,
     r"insert_cost must be a real number"),
    ("lattice size zero", lambda: pp.marginal_prototype([SQUARE], lattice_sizes=[0, 3]),
     ValueError, r"lattice_sizes\[0\] is 0; it must be >= 1"),
    # ragged and wrongly shaped arrays
    ("ragged train", lambda: pp.vp_distance([[1, 2], [3]], [1]), ValueError, r"a is ragged"),
    ("2-D train", lambda: pp.vp_distance([[1, 2], [3, 4]], [1]), ValueError,
     r"a must be a 1-D array"),
    ("ragged pattern", lambda: pp.pattern_distance([[0, 1], [2]], SQUARE), ValueError,
     r"x is ragged"),
    ("3-D pattern", lambda: pp.pattern_distance(np.zeros((2, 2, 2)), SQUARE), ValueError,
     r"x must be an n x d array"),
    ("text times", lambda: pp.vp_distance(["a", "b"], [1]), TypeError, r"a must hold real numbers"),
    ("complex times", lambda: pp.vp_distance(np.array([1j]), [1]), TypeError, r"a must hold real"),
    ("a train where a collection is expected", lambda: pp.vp_prototype(5), TypeError,
     r"trains must be a sequence"),
    # dimensions that disagree
    ("patterns of 2 and 3 coordinates", lambda: pp.pattern_distance(SQUARE, np.zeros((2, 3))),
     ValueError, r"y has 3 coordinates but x has 2"),
    ("collection of 2 and 1 coordinates", lambda: pp.marginal_prototype([SQUARE, [[1.0]]]),
     ValueError, r"patterns\[1\] has 1 coordinates but patterns\[0\] has 2"),
    ("dim_weights of another length",
     lambda: pp.pattern_distance(SQUARE, SQUARE, dim_weights=[1, 1, 1]), ValueError,
     r"dim_weights has 3 values; it takes 1 or 2"),
    ("dim_kinds of another length", lambda: pp.grid_prototype([SQUARE], dim_kinds=[1, 1, 1]),
     ValueError, r"dim_kinds has 3 values; it takes 1 or 2"),
    ("cross collections of 2 and 3 coordinates",
     lambda: pp.cross_distances([SQUARE], [np.zeros((1, 3))], metric="pattern"), ValueError,
     r"coordinates"),
    # sizes beyond 32 bits
    ("train of 2^31 times", lambda: pp.vp_distance(HUGE_TRAIN, [1]), ValueError,
     r"a has 2147483648 times, more than the library's 32-bit counts"),
    ("pattern of 2^31 points", lambda: pp.pattern_distance(HUGE_PATTERN, [[0]]), ValueError,
     r"x has 2147483648 points"),
    ("points of 2^31 times", lambda: pp.msu_prototype(points=HUGE_TRAIN, labels=[1]), ValueError,
     r"points has 2147483648 times"),
    # collections and labels
    ("labels too few", lambda: pp.vp_prototype(points=[1, 2], labels=[1]), ValueError,
     r"labels has 1 entries but points has 2"),
    ("unhashable label", lambda: pp.msu_prototype(points=[1, 2], labels=[1, [2]]), TypeError,
     r"labels\[1\] is not hashable"),
    ("label missing from label_order",
     lambda: pp.vp_prototype(points=[1, 2], labels=["a", "b"], label_order=["a"]), ValueError,
     r"labels\[1\] = 'b' is not in label_order"),
    ("both items and points", lambda: pp.vp_prototype([[1]], points=[1], labels=[1]), ValueError,
     r"not both"),
    # sizes that would allocate without bound
    ("grid beyond max_candidates",
     lambda: pp.grid_prototype([np.arange(600.0).reshape(200, 3)]), ValueError,
     r"the candidate grid would hold 8000000 points, more than max_candidates = 1000000; a larger "
     r"dim_tolerance or a dim_max_values limit shrinks it"),
    ("lattice beyond max_lattice", lambda: pp.marginal_prototype([SQUARE], lattice_sizes=[2**20, 2**20]),
     ValueError, r"the search lattice would hold 1099511627776 points, more than max_lattice"),
    ("alignment beyond memory", lambda: pp.vp_distance(np.zeros(BEYOND), np.zeros(BEYOND)),
     MemoryError, r"vp_distance: the working memory of vp \(\d+ bytes\) is more than this process"),
    ("cost table beyond memory",
     lambda: pp.pattern_distance(np.zeros((BEYOND, 1)), np.zeros((BEYOND, 1))), MemoryError,
     r"the working memory of stdist \(\d+ bytes\) is more than this process"),
    # values whose sums would overflow a double (the library's NaN would
    # otherwise read as a lack of memory)
    ("times a span beyond a double", lambda: pp.vp_distance([-1e308, 1e308], [0.0]), ValueError,
     r"vp_distance: .* overflow a double"),
    ("insert cost beyond a double's sums", lambda: pp.msu_distance([1.0], [2.0, 3.0], unmatched_cost=1e308),
     ValueError, r"msu_distance: .* overflow"),
    ("coordinates whose pair cost overflows",
     lambda: pp.pattern_distance([[1e200, 0.0]], [[-1e200, 0.0]], power=2), ValueError,
     r"pattern_distance: .* overflow"),
    ("a zero weight times an infinite power term",
     lambda: pp.optimal_distance([[1e10]], [[0.0]], dim_weights=[0], dim_kinds=[0], power=40),
     ValueError, r"optimal_distance: .* overflow"),
    ("matrix costs beyond a double's sums",
     lambda: pp.pairwise_distances([[0.0, 1.0], [2.0]], delete_cost=1e308), ValueError,
     r"pairwise_distances: .* overflow"),
    ("prototype weights beyond a double's sums",
     lambda: pp.vp_prototype([[0.0, 1.0], [2.0]], weights=[1e308, 1e308]), ValueError,
     r"vp_prototype: .* overflow"),
    ("grid prototype coordinates beyond a double",
     lambda: pp.grid_prototype([[[1e308, 0.0]], [[-1e308, 0.0]]]), ValueError,
     r"grid_prototype: .* overflow"),
    ("marginal prototype with a huge power",
     lambda: pp.marginal_prototype([SQUARE * 10], power=1e300), ValueError,
     r"marginal_prototype: .* overflow"),
    # matrices
    ("unknown metric", lambda: pp.pairwise_distances([[1]], metric="euclid"), ValueError,
     r"metric must be one of"),
    ("setting of another metric", lambda: pp.pairwise_distances([[1]], metric="msu", insert_cost=1),
     TypeError, r"not \['insert_cost'\]"),
    ("n_jobs zero", lambda: pp.pairwise_distances([[1], [2]], n_jobs=0), ValueError, r"n_jobs"),
    ("optimal with power zero", lambda: pp.optimal_distance(SQUARE, SQUARE, power=0), ValueError,
     r"power"),
    ("patterns without coordinates",
     lambda: pp.pairwise_distances([np.zeros((2, 0)), np.zeros((1, 0))], metric="pattern"),
     ValueError, r"collection has no coordinates"),
    ("optimal without coordinates", lambda: pp.optimal_distance(np.zeros((2, 0)), np.zeros((1, 0))),
     ValueError, r"no coordinates"),
    ("optimal with a stdist setting", lambda: pp.pairwise_distances([SQUARE], metric="optimal",
                                                                    search_depth=1),
     TypeError, r"not \['search_depth'\]"),
    ("rows outside the block", lambda: pp.cross_distances([[1]], [[2]], rows=(0, 2)), ValueError,
     r"rows\[1\] = 2"),
    # labels: missing values, and equal labels of different kinds
    ("nan label", lambda: pp.vp_prototype(points=[1, 2, 3], labels=[1.0, nan, nan]), ValueError,
     r"labels\[1\] = nan is a missing value; give dropna=True"),
    ("None label", lambda: pp.pairwise_distances(points=[1, 2], labels=["a", None]), ValueError,
     r"labels\[1\] = None is a missing value"),
    ("numpy nan label", lambda: pp.grid_prototype(points=SQUARE, labels=np.array([0, 1, 1, nan])),
     ValueError, r"labels\[3\] = nan is a missing value"),
    ("nan in label_order", lambda: pp.vp_prototype(points=[1], labels=[1.0], label_order=[1.0, nan]),
     ValueError, r"label_order\[1\] = nan is a missing value"),
    ("labels 1 and True", lambda: pp.vp_prototype(points=[1, 2], labels=[1, True]), ValueError,
     r"labels\[1\] = True equals labels\[0\] = 1 but is of another kind"),
    ("labels 1 and 1.0", lambda: pp.msu_prototype(points=[1, 2], labels=[1, 1.0]), ValueError,
     r"labels\[1\] = 1.0 equals labels\[0\] = 1"),
    ("label_order 1 and label 1.0",
     lambda: pp.vp_prototype(points=[1, 2], labels=[1.0, 2.0], label_order=[1, 2]), ValueError,
     r"labels\[0\] = 1.0 equals label_order\[0\] = 1"),
    # numbers a double cannot hold, masked arrays, one weight for all
    ("huge int cost", lambda: pp.vp_distance([1], [2], shift_cost=10**400), ValueError,
     r"shift_cost = 1000+ is too large for a double"),
    ("huge int time", lambda: pp.vp_distance([10**30], [1]), ValueError,
     r"a is ragged or holds objects .*integers beyond 64 bits"),
    ("uint64 beyond 2^53", lambda: pp.vp_distance(np.array([1, 2**53 + 1], np.uint64), [1]),
     ValueError, r"a\[1\] = 9007199254740993 is beyond 2\^53"),
    ("int64 below -2^53", lambda: pp.pattern_distance(np.array([[0, -2**60]]), [[0, 0]]),
     ValueError, r"x\[0, 1\] = -1152921504606846976 is beyond 2\^53"),
    ("masked times", lambda: pp.vp_distance(np.ma.array([1.0, 2.0], mask=[0, 1]), [1]),
     ValueError, r"a is a masked array with masked values; give a.compressed\(\)"),
    ("masked points", lambda: pp.vp_prototype(points=np.ma.masked_invalid([1.0, nan]), labels=[1, 1]),
     ValueError, r"points is a masked array"),
    ("weights of no kind", lambda: pp.vp_prototype([[1], [2]], weights=object()), TypeError,
     r"weights must be a number or a sequence of numbers, not object"),
]


@pytest.mark.parametrize("what, call, error, message", CASES, ids=[c[0] for c in CASES])
def test_bad_input_is_refused(what, call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_units_that_do_not_fit_are_refused():
    pq = pytest.importorskip("quantities")
    neo = pytest.importorskip("neo")
    with pytest.raises(ValueError, match="shift_cost .* carries units but the trains do not"):
        pp.vp_distance([1.0], [2.0], shift_cost=20 / pq.s)
    with pytest.raises(ValueError, match="cannot be expressed"):
        pp.vp_distance(neo.SpikeTrain([1], units="s", t_stop=2), [2.0], shift_cost=3 * pq.V)
    with pytest.raises(ValueError, match="b is in .*V.*which is not a time"):
        pp.vp_distance(neo.SpikeTrain([1], units="s", t_stop=2), [2.0] * pq.V)


# Odd objects in every argument of every public function: each gives a
# ValueError or TypeError (or a result), never a crash or another error.
ODD = [None, "abc", {}, 1.5, -1, [[]], [None], object(), np.array([1 + 2j]), [[1, 2], [3]],
       np.zeros((2, 0)), np.zeros((0, 0)), 2**40, nan, True]

CALLS = {
    "vp_distance": (pp.vp_distance, [[0.0, 1.0], [0.5]], ["shift_cost", "insert_cost", "delete_cost"]),
    "msu_distance": (pp.msu_distance, [[0.0, 1.0], [0.5]], ["shift_cost", "unmatched_cost"]),
    "pattern_distance": (pp.pattern_distance, [SQUARE, SQUARE[:2]],
                         ["insert_cost", "delete_cost", "dim_weights", "dim_kinds", "power",
                          "tolerance", "search_depth", "greedy_only"]),
    "optimal_distance": (pp.optimal_distance, [SQUARE, SQUARE[:2]],
                         ["insert_cost", "delete_cost", "dim_weights", "dim_kinds", "power"]),
    "vp_prototype": (pp.vp_prototype, [[[0.0, 1.0], [0.5]]],
                     ["points", "labels", "weights", "max_size", "shift_cost", "tolerance", "cand_gap",
                      "label_order"]),
    "grid_prototype": (pp.grid_prototype, [[SQUARE, SQUARE[1:]]],
                       ["weights", "dim_weights", "dim_kinds", "power", "dim_tolerance",
                        "dim_max_values", "max_candidates"]),
    "marginal_prototype": (pp.marginal_prototype, [[SQUARE, SQUARE[1:]]],
                           ["max_size", "lattice_sizes", "spacing_frac", "dim_tolerance",
                            "max_lattice", "search_depth"]),
    "pairwise_distances": (pp.pairwise_distances, [[[0.0, 1.0], [0.5], []]],
                           ["metric", "n_jobs", "shift_cost"]),
    "cross_distances": (pp.cross_distances, [[[0.0, 1.0]], [[0.5], []]], ["metric", "rows"]),
}


_MATCHING = pp.pattern_distance(SQUARE, SQUARE[:2])
_PROTOTYPE = pp.grid_prototype([SQUARE, SQUARE[1:]])
CALLS.update({
    "plot_raster": (pp.plot_raster, [[[0.0, 1.0], [0.5]], [0.2]], []),
    "plot_matching": (pp.plot_matching, [SQUARE, SQUARE[:2], _MATCHING], []),
    "plot_prototype": (pp.plot_prototype, [[SQUARE, SQUARE[1:]], _PROTOTYPE], []),
})


@pytest.mark.parametrize("name", sorted(CALLS))
def test_odd_objects_give_clear_errors(name):
    import matplotlib.pyplot as plt

    function, args, keywords = CALLS[name]
    plt.close("all")
    for position in range(len(args)):
        for odd in ODD:
            bad = list(args)
            bad[position] = odd
            try:
                function(*bad)
            except (ValueError, TypeError) as error:
                assert str(error)
        plt.close("all")
    for keyword in keywords:
        for odd in ODD:
            try:
                function(*args, **{keyword: odd})
            except (ValueError, TypeError) as error:
                assert str(error)
