"""Distances between two spike trains or two point patterns, checked and in numpy."""

import ctypes
from dataclasses import dataclass

import numpy as np

from . import _batch
from . import _checked
from . import _inputs as inp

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


def _no_nan(dist, what):
    if np.isnan(dist):
        # Every input was finite and checked: NaN is the library's sign that
        # it could not get its working memory.
        raise MemoryError(f"{what}: the library could not get the working memory it needs")
    return dist


def column_major(points):
    """An n x d point-major array laid out column-major, as the library takes it."""
    return np.ascontiguousarray(points.T).reshape(-1)


def _points(values, dims):
    """The library's view of one train or pattern (values column-major)."""
    n = values.shape[0] // max(dims, 1) if dims else 0
    return _batch.Points(values.ctypes.data_as(_pd), n, dims, None)


def _distance(row, first, second, dims, values, what, names, matching=True):
    """The checked layer's distance of two items (flat, column-major) and,
    when asked, their matching in the caller's order of points."""
    px, py = _points(first, dims), _points(second, dims)
    n1, n2 = px.n, py.n
    m1, m2 = np.empty(max(n1, 1), np.int32), np.empty(max(n2, 1), np.int32)
    dist, refusal = (ctypes.c_double * 1)(), _batch.Refusal()
    settings = values.struct()
    status = _batch.library().pointproto_distance(
        row.id, ctypes.byref(px), ctypes.byref(py), ctypes.byref(settings),
        _int_ptr(m1) if matching else None, _int_ptr(m2) if matching else None, dist, 1,
        ctypes.byref(refusal))
    _checked.check(status, refusal, what, names, patterns=not row.trains)
    if not matching:
        return Distance(dist[0])
    return Matching(dist[0], m1[:n1].astype(np.int64), m2[:n2].astype(np.int64))


def _times(value, name, units):
    """A train as the library takes it: its times in the order given (the
    library sorts them and gives the matching back in this order)."""
    times, _ = inp._plain_times(value, name, units, finite=False)
    return times


def vp_distance(a, b, shift_cost=1.0, insert_cost=1.0, delete_cost=1.0):
    """Edit distance between spike trains a and b, with one optimal alignment.

    A matched pair costs shift_cost per unit of time difference, a time of b
    left unmatched insert_cost, a time of a left unmatched delete_cost.
    Trains are numpy arrays, lists, neo.SpikeTrain or quantities arrays
    (rescaled to a's unit; shift_cost may then be a quantity such as
    20 / pq.s). Unsorted trains are sorted first; the matching refers to
    the positions as given. The distance is the direct sum of the costs of
    the alignment returned. Returns Matching(distance, match1, match2).
    """
    units = inp.Units()
    t1, t2 = _times(a, "a", units), _times(b, "b", units)
    row = _checked.metric("vp")
    values = _checked.convert(row, dict(shift_cost=shift_cost, insert_cost=insert_cost,
                                        delete_cost=delete_cost), units)
    return _distance(row, t1, t2, 1, values, "vp_distance", _TRAIN_NAMES)


_TRAIN_NAMES = {_batch.ARG_X: "a", _batch.ARG_Y: "b"}
_PATTERN_NAMES = {_batch.ARG_X: "x", _batch.ARG_Y: "y"}


def msu_distance(a, b, shift_cost=1.0, unmatched_cost=1.0):
    """Nearest-neighbour matching distance between spike trains a and b.

    Every unmatched time of either train costs unmatched_cost; a matched pair
    shift_cost per unit of time difference. Inputs as for vp_distance.
    Unlike the library's routine msuDist, the distance is never capped at
    99999999.9: where the routine would cap, it is the equal edit distance.
    Returns Distance(distance).
    """
    units = inp.Units()
    t1, t2 = _times(a, "a", units), _times(b, "b", units)
    row = _checked.metric("msu")
    values = _checked.convert(row, dict(shift_cost=shift_cost, unmatched_cost=unmatched_cost),
                              units)
    return _distance(row, t1, t2, 1, values, "msu_distance", _TRAIN_NAMES, matching=False)


def _two_patterns(x, y, *settings):
    ax, ay = inp._array(x, "x"), inp._array(y, "y")
    dims = inp.dims_of([("x", ax), ("y", ay)], *settings)
    px, py = inp.pattern(ax, "x", dims, finite=False), inp.pattern(ay, "y", dims, finite=False)
    return px, py, dims


def pattern_distance(x, y, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
                     power=1.0, tolerance=0.0, search_depth=0, greedy_only=True):
    """Distance between point patterns x and y (n x d arrays) and the matching
    that gives it.

    A matched pair costs the point-pair cost of dim_weights, dim_kinds
    (non-zero: the coordinate joins the weighted Euclidean group; 0: it adds
    w |d|^power on its own) and power; a point of y left unmatched costs
    insert_cost, one of x delete_cost. search_depth > 0 adds the path search,
    greedy_only=False the exchange step. The matching is that of the
    library's routine stdist; the distance is the direct sum of its costs
    (never negative, 0 for a pattern against itself). Returns
    Matching(distance, match1, match2).
    """
    px, py, dims = _two_patterns(x, y, dim_weights, dim_kinds)
    row = _checked.metric("stdist")
    values = _checked.convert(row, dict(
        insert_cost=insert_cost, delete_cost=delete_cost, dim_weights=dim_weights,
        dim_kinds=dim_kinds, power=power, tolerance=tolerance, search_depth=search_depth,
        greedy_only=greedy_only))
    return _distance(row, column_major(px), column_major(py), dims, values, "pattern_distance",
                     _PATTERN_NAMES)


def optimal_distance(x, y, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
                     power=1.0):
    """The least-cost matching of point patterns x and y under the cost model
    of pattern_distance, exact (pattern_distance's greedy matching can lie
    above it), and the same matching every run; the distance is the direct
    sum of its costs. Returns Matching(distance, match1, match2)."""
    px, py, dims = _two_patterns(x, y, dim_weights, dim_kinds)
    row = _checked.metric("optimal")
    values = _checked.convert(row, dict(insert_cost=insert_cost, delete_cost=delete_cost,
                                        dim_weights=dim_weights, dim_kinds=dim_kinds, power=power))
    return _distance(row, column_major(px), column_major(py), dims, values, "optimal_distance",
                     _PATTERN_NAMES)
