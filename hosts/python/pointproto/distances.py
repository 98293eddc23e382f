"""Distances between two spike trains or two point patterns, checked and in numpy."""

import ctypes
from dataclasses import dataclass

import numpy as np

from . import _batch
from . import _inputs as inp
from . import _memory
from . import raw

_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)


@dataclass(frozen=True)
class Distance:
    """A distance without a matching (msu_distance)."""
    distance: float


@dataclass(frozen=True)
class Matching:
    """A distance and the matching that gives it.

    match1[i] is the index in the second argument of the partner of point i
    of the first, or -1; match2 likewise. Indexes refer to the inputs as
    given (also when a train was sorted first). int64 arrays.
    """
    distance: float
    match1: np.ndarray
    match2: np.ndarray


def _double_ptr(array):
    return array.ctypes.data_as(_pd)


def _int_ptr(array):
    return array.ctypes.data_as(_pi)


def _ref_d(value):
    return ctypes.byref(ctypes.c_double(value))


def _ref_i(value):
    return ctypes.byref(ctypes.c_int32(value))


def _out_matching(match, order, other_order):
    """The library's int32 matching of sorted inputs as int64 indexes of the
    inputs as given."""
    match = match.astype(np.int64)
    if other_order is not None:
        matched = match >= 0
        match[matched] = other_order[match[matched]]
    if order is not None:
        out = np.empty_like(match)
        out[order] = match
        match = out
    return match


def _checked(dist, what):
    if np.isnan(dist):
        # Every input was finite and checked: NaN is the library's sign that
        # it could not get its working memory.
        raise MemoryError(f"{what}: the library could not get the working memory it needs")
    return dist


def vp_distance(a, b, shift_cost=1.0, insert_cost=1.0, delete_cost=1.0):
    """Edit distance between spike trains a and b, with one optimal alignment.

    A matched pair costs shift_cost per unit of time difference, a time of b
    left unmatched insert_cost, a time of a left unmatched delete_cost.
    Trains are numpy arrays, lists, neo.SpikeTrain or quantities arrays
    (rescaled to a's unit; shift_cost may then be a quantity such as
    20 / pq.s). Unsorted trains are sorted first; the matching refers to
    the positions as given. Returns Matching(distance, match1, match2).
    """
    units = inp.Units()
    t1, o1 = inp.train(a, "a", units)
    t2, o2 = inp.train(b, "b", units)
    shift = units.shift_cost(shift_cost)
    ins, dele = inp.cost(insert_cost, "insert_cost"), inp.cost(delete_cost, "delete_cost")
    n1, n2 = t1.shape[0], t2.shape[0]
    inp.check_sums(n1 * dele + n2 * ins + shift * inp.train_span([t1, t2]) * min(n1, n2),
                   "vp_distance")
    # The alignment needs a table of two bits per pair of times.
    _memory.check(n1 * n2 // 4, f"the alignment of {n1} and {n2} times")
    m1, m2 = np.empty(max(n1, 1), np.int32), np.empty(max(n2, 1), np.int32)
    dist = ctypes.c_double()
    raw._lib().vpAlg(_double_ptr(t1), _double_ptr(t2), _ref_i(n1), _ref_i(n2), _ref_d(shift),
                     _ref_d(ins), _ref_d(dele), _int_ptr(m1), _int_ptr(m2), ctypes.byref(dist))
    return Matching(_checked(dist.value, "vp_distance"), _out_matching(m1[:n1], o1, o2),
                    _out_matching(m2[:n2], o2, o1))


def msu_distance(a, b, shift_cost=1.0, unmatched_cost=1.0):
    """Nearest-neighbour matching distance between spike trains a and b.

    Every unmatched time of either train costs unmatched_cost; a matched pair
    shift_cost per unit of time difference. Inputs as for vp_distance.
    Returns Distance(distance).
    """
    units = inp.Units()
    t1, _ = inp.train(a, "a", units)
    t2, _ = inp.train(b, "b", units)
    shift = units.shift_cost(shift_cost)
    unmatched = inp.cost(unmatched_cost, "unmatched_cost")
    n1, n2 = t1.shape[0], t2.shape[0]
    inp.check_sums((n1 + n2) * unmatched + shift * inp.train_span([t1, t2]) * min(n1, n2),
                   "msu_distance")
    dist = ctypes.c_double()
    raw._lib().msuDist(_ref_i(t1.shape[0]), _ref_i(t2.shape[0]), _double_ptr(t1), _double_ptr(t2),
                       _ref_d(unmatched), _ref_d(shift), ctypes.byref(dist))
    return Distance(_checked(dist.value, "msu_distance"))


def _point_costs(settings, dims, insert_cost, delete_cost, dim_weights, dim_kinds, power):
    """Checks the costs both pattern distances take and sets them on settings."""
    settings.dims = dims
    settings.insert_cost = inp.cost(insert_cost, "insert_cost")
    settings.delete_cost = inp.cost(delete_cost, "delete_cost")
    settings.dim_weights = inp.per_dim_weights(dim_weights, dims, "dim_weights")
    settings.dim_kinds = inp.dim_kinds(dim_kinds, dims)
    settings.power = inp.positive(power, "power")


class PatternSettings:
    """The checked settings of the multi-dimensional distance for d coordinates."""

    def __init__(self, dims, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
                 power=1.0, tolerance=0.0, search_depth=0, greedy_only=True):
        if dims < 1:
            raise ValueError("the patterns have no coordinates: a distance needs at least one")
        _point_costs(self, dims, insert_cost, delete_cost, dim_weights, dim_kinds, power)
        self.tolerance = inp.finite(tolerance, "tolerance")
        self.search_depth = inp.integer(search_depth, "search_depth")
        self.greedy_only = inp.flag(greedy_only, "greedy_only")

    def check_sums(self, patterns, n1, n2, what):
        """Refuses patterns and costs whose sums could overflow (n1, n2: the
        most points of a first and a second pattern)."""
        inp.check_sums(n1 * self.delete_cost + n2 * self.insert_cost
                       + inp.largest_pair_cost(patterns, self.dim_weights, self.dim_kinds,
                                               self.power) * min(n1, n2), what)


PATTERN_KEYWORDS = ("insert_cost", "delete_cost", "dim_weights", "dim_kinds", "power",
                    "tolerance", "search_depth", "greedy_only")


def column_major(points):
    """An n x d point-major array laid out column-major, as stdist takes it."""
    return np.ascontiguousarray(points.T).reshape(-1)


def pattern_distance(x, y, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
                     power=1.0, tolerance=0.0, search_depth=0, greedy_only=True):
    """Distance between point patterns x and y (n x d arrays) and the matching
    that gives it.

    A matched pair costs the point-pair cost of dim_weights, dim_kinds
    (non-zero: the coordinate joins the weighted Euclidean group; 0: it adds
    w |d|^power on its own) and power; a point of y left unmatched costs
    insert_cost, one of x delete_cost. search_depth > 0 adds the path search,
    greedy_only=False the exchange step. Returns Matching(distance, match1,
    match2).
    """
    ax, ay = inp._array(x, "x"), inp._array(y, "y")
    dims = inp.dims_of([("x", ax), ("y", ay)], dim_weights, dim_kinds)
    px, py = inp.pattern(ax, "x", dims), inp.pattern(ay, "y", dims)
    s = PatternSettings(dims, insert_cost, delete_cost, dim_weights, dim_kinds, power, tolerance,
                        search_depth, greedy_only)
    n1, n2 = px.shape[0], py.shape[0]
    s.check_sums([px, py], n1, n2, "pattern_distance")
    # One table of n1 x n2 doubles, two with a path search of depth 2 or more.
    _memory.check(n1 * n2 * 8 * (2 if s.search_depth >= 2 else 1),
                     f"the cost table of {n1} x {n2} points")
    m1, m2 = np.empty(max(n1, 1), np.int32), np.empty(max(n2, 1), np.int32)
    dist, reserved = ctypes.c_double(), ctypes.c_int32(0)
    raw._lib().stdist(_double_ptr(column_major(px)), _double_ptr(column_major(py)), _ref_i(n1),
                      _ref_i(n2), _ref_i(dims), _double_ptr(s.dim_weights), _ref_d(s.insert_cost),
                      _ref_d(s.delete_cost), _ref_d(s.tolerance), _int_ptr(m1), _int_ptr(m2),
                      _ref_i(s.search_depth), ctypes.byref(dist), ctypes.byref(reserved),
                      _int_ptr(s.dim_kinds), _ref_d(s.power), _ref_i(int(s.greedy_only)))
    return Matching(_checked(dist.value, "pattern_distance"), m1[:n1].astype(np.int64),
                    m2[:n2].astype(np.int64))


class OptimalSettings:
    """The checked settings of the optimal matching distance for d coordinates."""

    def __init__(self, dims, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
                 power=1.0):
        if dims < 1:
            raise ValueError("the patterns have no coordinates: the optimal distance needs one")
        _point_costs(self, dims, insert_cost, delete_cost, dim_weights, dim_kinds, power)

    check_sums = PatternSettings.check_sums


OPTIMAL_KEYWORDS = ("insert_cost", "delete_cost", "dim_weights", "dim_kinds", "power")


def optimal_distance(x, y, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
                     power=1.0):
    """The least-cost matching of point patterns x and y under the cost model
    of pattern_distance, exact (pattern_distance's greedy matching can lie
    above it), and the same matching every run. Returns Matching(distance,
    match1, match2)."""
    ax, ay = inp._array(x, "x"), inp._array(y, "y")
    dims = inp.dims_of([("x", ax), ("y", ay)], dim_weights, dim_kinds)
    px, py = inp.pattern(ax, "x", dims), inp.pattern(ay, "y", dims)
    s = OptimalSettings(dims, insert_cost, delete_cost, dim_weights, dim_kinds, power)
    n1, n2 = px.shape[0], py.shape[0]
    s.check_sums([px, py], n1, n2, "optimal_distance")
    m1, m2 = np.empty(max(n1, 1), np.int32), np.empty(max(n2, 1), np.int32)
    dist, message = ctypes.c_double(), ctypes.create_string_buffer(512)
    status = _batch.library().pointproto_optimalDistance(
        _double_ptr(column_major(px)), n1, _double_ptr(column_major(py)), n2, dims,
        _double_ptr(s.dim_weights), _int_ptr(s.dim_kinds), s.power, s.insert_cost, s.delete_cost,
        _int_ptr(m1), _int_ptr(m2), ctypes.byref(dist), message, len(message))
    _batch.check(status, message, "optimal_distance")
    return Matching(dist.value, m1[:n1].astype(np.int64), m2[:n2].astype(np.int64))
