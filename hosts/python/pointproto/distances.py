"""Distances between two spike trains or two point patterns, checked and in numpy."""

import ctypes
import numbers
from dataclasses import dataclass

import numpy as np

from . import _batch
from . import _checked
from . import _inputs as inp

_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)


@dataclass(frozen=True)
class Distance:
    """A distance without a matching, as `msu_distance` returns it.

    Attributes
    ----------
    distance : float
        The distance: never negative, 0 for a train against itself.
    """
    distance: float


@dataclass(frozen=True)
class Matching:
    """A distance and the matching that gives it.

    Attributes
    ----------
    distance : float
        The direct sum of the matching's costs: never negative, 0 for an
        item against itself.
    match1 : numpy.ndarray of int64
        ``match1[i]`` is the index in the second argument of the partner of
        point ``i`` of the first, or -1 when it is unmatched.
    match2 : numpy.ndarray of int64
        The same for the points of the second argument. Indexes refer to the
        inputs as given, also when a train was sorted first.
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


def _points(values, dims, marks=None):
    """The library's view of one train or pattern (values column-major;
    marks an int32 array of one category per point, or None)."""
    n = values.shape[0] // max(dims, 1) if dims else 0
    return _batch.Points(values.ctypes.data_as(_pd), n, dims,
                         None if marks is None else _int_ptr(marks))


def _distance(row, first, second, dims, values, what, names, matching=True, marks=(None, None),
              count=1, array=False):
    """The checked layer's distance of two items (flat, column-major) and,
    when asked, their matching in the caller's order of points. array:
    count distances, one per value of a list setting, as an array."""
    px, py = _points(first, dims, marks[0]), _points(second, dims, marks[1])
    n1, n2 = px.n, py.n
    m1, m2 = np.empty(max(n1, 1), np.int32), np.empty(max(n2, 1), np.int32)
    dist, refusal = (ctypes.c_double * count)(), _batch.Refusal()
    settings = values.struct()
    status = _batch.library().pointproto_distance(
        row.id, ctypes.byref(px), ctypes.byref(py), ctypes.byref(settings),
        _int_ptr(m1) if matching else None, _int_ptr(m2) if matching else None, dist, count,
        ctypes.byref(refusal))
    _checked.check(status, refusal, what, names, patterns=not row.trains)
    if array:
        return Distance(np.array(dist[:count]))
    if not matching:
        return Distance(dist[0])
    return Matching(dist[0], m1[:n1].astype(np.int64), m2[:n2].astype(np.int64))


def _times(value, name, units):
    """A train as the library takes it: its times in the order given (the
    library sorts them and gives the matching back in this order)."""
    times, _ = inp._plain_times(value, name, units, finite=False)
    return times


def _shift_settings(shift_cost, shift_costs, **others):
    """vp's settings: shift_costs, a list, replaces shift_cost (which must
    then keep its default)."""
    if shift_costs is None:
        return dict(shift_cost=shift_cost, **others), 0
    if not (isinstance(shift_cost, (int, float)) and shift_cost == 1.0):
        raise TypeError("give shift_cost or shift_costs, not both")
    if isinstance(shift_costs, (str, bytes)):
        raise TypeError("shift_costs must be a sequence of numbers, not a string")
    count = np.size(getattr(shift_costs, "magnitude", shift_costs))
    return dict(shift_costs=shift_costs, **others), count


def banded_check(banded, shift_costs):
    """Refuses banded=True with shift_costs, in the package's words (the
    banded distance is one distance at one shift cost)."""
    if banded is not False and banded != 0 and shift_costs is not None:
        raise TypeError("banded=True computes one distance at one shift_cost; not with "
                        "shift_costs")


def vp_distance(a, b, shift_cost=1.0, insert_cost=1.0, delete_cost=1.0, shift_costs=None,
                banded=False):
    """Edit distance between spike trains a and b, with one optimal alignment.

    A matched pair costs shift_cost per unit of time difference, a time of b
    left unmatched insert_cost, a time of a left unmatched delete_cost.
    Unsorted trains are sorted first; the matching refers to the positions
    as given. The distance is the direct sum of the costs of the alignment
    returned.

    Parameters
    ----------
    a, b : array_like, neo.SpikeTrain or quantities array
        The two trains (rescaled to a's unit when they carry units).
    shift_cost : float or quantity
        Cost per unit of time of a shift (20 / pq.s with trains in units).
    insert_cost, delete_cost : float
        Cost of an unmatched time of b, of a.
    shift_costs : sequence of float, optional
        Several shift costs at once (0 and inf allowed; inf: no pair is
        shifted): one distance per value, each equal bit for bit to the
        distance at that shift cost alone. Replaces shift_cost.
    banded : bool, default False
        True: the distance summed segment by segment between the gaps no
        pair of an optimal alignment crosses (faster on long trains with
        gaps). Not bit-identical to the full computation (the routine
        vpAlg): within a relative 2g / (1 - g) of it, g = k eps / (1 - k
        eps), k = 2 (n_a + n_b) + 2, eps = 2**-53 (4.5e-13 at 1 000 + 1 000
        times), and equal where every sum is exact. The distance only: no
        matching, not with shift_costs.

    Returns
    -------
    Matching
        Matching(distance, match1, match2); with shift_costs,
        Distance(distance) whose distance is an array of one value per
        shift cost; with banded=True, Distance(distance).

    Raises
    ------
    ValueError
        A time that is not finite, a cost out of range.
    TypeError
        shift_cost and shift_costs both given; banded=True with
        shift_costs.

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.vp_distance([0.1, 0.5], [0.2], shift_cost=2).distance
    1.2
    >>> pp.vp_distance([0.1, 0.5], [0.2], shift_costs=[0, 2, float("inf")]).distance
    array([1. , 1.2, 3. ])
    >>> pp.vp_distance([0.1, 0.5], [0.2], shift_cost=2, banded=True).distance
    1.2
    """
    banded_check(banded, shift_costs)
    units = inp.Units()
    t1, t2 = _times(a, "a", units), _times(b, "b", units)
    row = _checked.metric("vp")
    given, count = _shift_settings(shift_cost, shift_costs, insert_cost=insert_cost,
                                   delete_cost=delete_cost)
    given["banded"] = banded
    values = _checked.convert(row, given, units)
    if values.given[_batch.SETTING_BANDED][0]:
        return _distance(row, t1, t2, 1, values, "vp_distance", _TRAIN_NAMES, matching=False)
    if count:
        return _distance(row, t1, t2, 1, values, "vp_distance", _TRAIN_NAMES, matching=False,
                         count=count, array=True)
    return _distance(row, t1, t2, 1, values, "vp_distance", _TRAIN_NAMES)


@dataclass(frozen=True)
class VpProfile:
    """The edit distance of two trains as a function of the shift cost q:
    concave and piecewise linear. Piece r holds for q in [breakpoints[r],
    breakpoints[r + 1]) (the last up to infinity), where the distance is
    slopes[r] * q + intercepts[r], with pairs[r] pairs matched. Calling the
    profile with q gives the distance there."""
    breakpoints: np.ndarray
    slopes: np.ndarray
    intercepts: np.ndarray
    pairs: np.ndarray

    def __call__(self, q):
        q = np.asarray(q, dtype=np.float64)
        r = np.searchsorted(self.breakpoints, q, side="right") - 1
        r = np.clip(r, 0, len(self.breakpoints) - 1)
        out = np.where(self.slopes[r] == 0, self.intercepts[r],
                       self.slopes[r] * q + self.intercepts[r])
        return out[()] if out.ndim == 0 else out

    def plot(self, ax=None, q_max=None, **style):
        """The profile as a line over q (matplotlib); see
        pointproto.plotting.plot_vp_profile."""
        from .plotting import plot_vp_profile
        return plot_vp_profile(self, ax=ax, q_max=q_max, **style)


def vp_distance_profile(a, b, insert_cost=1.0, delete_cost=1.0):
    """The edit distance of spike trains a and b for every shift cost q >= 0 at once.

    The distance is the least over k of q * S_k + (n_b - k) * insert_cost +
    (n_a - k) * delete_cost, S_k the least total time difference of k
    matched pairs: at most min(n_a, n_b) + 1 linear pieces. The work grows
    as n_a * n_b * min(n_a, n_b) / 2 (eight times when both trains double).

    Parameters
    ----------
    a, b : array_like, neo.SpikeTrain or quantities array
        The two trains, in any order (sorted first).
    insert_cost, delete_cost : float
        Cost of an unmatched time of b, of a.

    Returns
    -------
    VpProfile
        breakpoints (the first 0), slopes (strictly decreasing, the last 0),
        intercepts and pairs of every piece; callable at q; .plot().

    Raises
    ------
    ValueError
        A time that is not finite, a cost out of range.
    MemoryError
        Trains too long for the profile's table (about 4 000 times each).

    Examples
    --------
    >>> import pointproto as pp
    >>> profile = pp.vp_distance_profile([0.1, 0.5], [0.2])
    >>> profile.breakpoints, profile.slopes
    (array([ 0., 20.]), array([0.1, 0. ]))
    >>> float(profile(2.0))
    1.2
    """
    units = inp.Units()
    t1, t2 = _times(a, "a", units), _times(b, "b", units)
    row = _checked.metric("vp")
    values = _checked.convert(row, dict(insert_cost=insert_cost, delete_cost=delete_cost), units)
    px, py = _points(t1, 1), _points(t2, 1)
    capacity = min(px.n, py.n) + 1
    pieces = (_batch.ProfilePiece * capacity)()
    count, refusal = ctypes.c_int64(0), _batch.Refusal()
    settings = values.struct()
    status = _batch.library().pointproto_vpProfile(
        ctypes.byref(px), ctypes.byref(py), ctypes.byref(settings), pieces, capacity,
        ctypes.byref(count), ctypes.byref(refusal))
    _checked.check(status, refusal, "vp_distance_profile", _TRAIN_NAMES)
    got = pieces[:count.value]
    return VpProfile(np.array([p.from_ for p in got]), np.array([p.slope for p in got]),
                     np.array([p.intercept for p in got]),
                     np.array([p.pairs for p in got], dtype=np.int64))


def vanrossum_distance(a, b, time_constant=1.0, unit_mixing=0.0, *, units_a=None,
                       units_b=None, time_stop=None):
    """The van Rossum distance of spike trains a and b, single-unit or multi-unit.

    The L2 distance of the two trains each filtered by a causal exponential
    of time constant tau, computed by the running-sum recurrence; the
    squared distance is clamped at 0 before its root, so a distance near 0
    keeps about half the digits of a double. With units (units_a and
    units_b, or a and b as lists of trains one per unit), the multi-unit
    distance: the units' filtered trains at cosine unit_mixing.

    Parameters
    ----------
    a, b : array_like, neo.SpikeTrain or quantities array; or list/dict of trains
        The two trains, in any order; or, for the multi-unit distance, a
        list of trains one per unit (or a dict unit -> train).
    time_constant : float or quantity
        tau, in the trains' unit (0: only coincident times match; inf: the
        difference of the spike counts).
    unit_mixing : float
        With units: 0 each unit on its own (labelled lines), 1 the units
        pooled, between them the cosine between units.
    units_a, units_b : sequence or str, optional
        The unit of every time of a, of b, as for multiunit_distance.
    time_stop : float or pair of floats, optional
        The end of the observation window of both trains, or of a then b:
        the pair is compared up to the earlier end, later times ignored.
        None (the default): the t_stop of a neo.SpikeTrain, as the matrices
        take it, and the whole line for any other train; inf: the whole
        line.

    Returns
    -------
    Distance

    Raises
    ------
    ValueError
        A time that is not finite, a negative time constant, unit_mixing
        outside [0, 1].

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.vanrossum_distance([0.1], [], time_constant=1.0).distance  # sqrt(1/2)
    0.7071067811865476
    >>> round(pp.vanrossum_distance([[0.1], []], [[], [0.1]], unit_mixing=1.0).distance, 12)
    0.0
    """
    units = inp.Units()
    marks = (None, None)
    multi = units_a is not None or units_b is not None or (
        isinstance(a, (list, tuple, dict)) and isinstance(b, (list, tuple, dict))
        and any(not isinstance(t, numbers.Number) for t in (a.values() if isinstance(a, dict)
                                                             else a)))
    if multi:
        t1, l1 = _unit_train(a, units_a, "a", units)
        t2, l2 = _unit_train(b, units_b, "b", units)
        marks = tuple(mark_codes(l1, l2))
    else:
        t1, t2 = _times(a, "a", units), _times(b, "b", units)
        if time_stop is None:
            stops = [getattr(t, "t_stop", None) for t in (a, b)]
            if any(s is not None for s in stops):
                time_stop = tuple(np.inf if s is None else float(units.times(s, f"{n}.t_stop"))
                                  for s, n in zip(stops, "ab"))
    row = _checked.metric("vanrossum")
    values = _checked.convert(row, dict(time_constant=time_constant, unit_mixing=unit_mixing,
                                        time_stop=time_stop), units)
    return _distance(row, t1, t2, 1, values, "vanrossum_distance", _TRAIN_NAMES, matching=False,
                     marks=marks)


def mark_codes(*marks):
    """int32 codes of labels of any hashable kind (unit names, factor
    levels), one code per distinct label over all the given sequences."""
    arrays = [np.asarray(m) for m in marks]
    for k, m in enumerate(arrays):
        if m.ndim != 1:
            raise ValueError(f"marks must be 1-D sequences, not of shape {m.shape}")
    joined = np.concatenate([m.astype(object) for m in arrays]) if arrays else np.empty(0)
    codes = {}
    out = np.array([codes.setdefault(v, len(codes)) for v in joined.tolist()], dtype=np.int32)
    return np.split(out, np.cumsum([len(m) for m in arrays])[:-1])


def _unit_train(value, units_of, name, units):
    """A multi-unit train: times with their units, or a list of trains, one
    per unit (units_of None; the unit of a time is its train's position)."""
    if units_of is None:
        if not isinstance(value, (list, tuple)) and not isinstance(value, dict):
            raise TypeError(f"{name} needs its units: give units_{name}, or {name} as a list of "
                            "trains, one per unit")
        keys = list(value.keys()) if isinstance(value, dict) else list(range(len(value)))
        trains = list(value.values()) if isinstance(value, dict) else list(value)
        parts = [_times(t, f"{name}[{k!r}]", units) for k, t in zip(keys, trains)]
        times = np.concatenate(parts) if parts else np.empty(0)
        return times, np.repeat(np.array(keys, dtype=object), [len(p) for p in parts])
    if isinstance(units_of, str):
        # The name of a per-spike annotation of a neo.SpikeTrain.
        found = getattr(value, "array_annotations", {})
        if units_of not in found:
            raise ValueError(f"units_{name} = {units_of!r} names no array annotation of {name} "
                             f"(it has {sorted(found)})")
        units_of = found[units_of]
    times = _times(value, name, units)
    labels = np.asarray(units_of)
    if labels.shape != (times.shape[0],):
        raise ValueError(f"units_{name} has {labels.size} entries but {name} has "
                         f"{times.shape[0]} times")
    return times, labels


def multiunit_distance(a, b, units_a=None, units_b=None, shift_cost=1.0, label_cost=1.0,
                       insert_cost=1.0, delete_cost=1.0):
    """The multi-unit edit distance of two trains whose spikes carry units.

    A matched pair costs shift_cost per unit of time plus label_cost when
    its two spikes come from different units (never matched at label_cost
    inf: each unit on its own; 0: the units pooled); an unmatched spike of
    b costs insert_cost, one of a delete_cost. The least-cost matching is
    exact whatever the number of units.

    Parameters
    ----------
    a, b : array_like, or list/dict of trains
        The times of the two recordings; or, with units_a / units_b None,
        a list of trains one per unit (or a dict unit -> train).
    units_a, units_b : sequence or str, optional
        The unit of every time of a, of b (any hashable labels); or, for a
        neo.SpikeTrain, the name of its array annotation that holds them.
    shift_cost, label_cost, insert_cost, delete_cost : float

    Returns
    -------
    Matching
        match1/match2 refer to the times in the order given (for lists of
        trains: concatenated in list order).

    Raises
    ------
    ValueError
        A time that is not finite, a cost out of range, units of another
        length than the times.
    TypeError
        A train without its units.

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.multiunit_distance([0.1, 0.5], [0.1], ["u", "v"], ["v"], label_cost=0.5).distance
    1.4
    >>> pp.multiunit_distance([[0.1], [0.5]], [[], [0.1]], label_cost=0.5).distance
    1.4
    """
    units = inp.Units()
    t1, l1 = _unit_train(a, units_a, "a", units)
    t2, l2 = _unit_train(b, units_b, "b", units)
    m1, m2 = mark_codes(l1, l2)
    row = _checked.metric("multiunit")
    values = _checked.convert(row, dict(shift_cost=shift_cost, label_cost=label_cost,
                                        insert_cost=insert_cost, delete_cost=delete_cost), units)
    return _distance(row, t1, t2, 1, values, "multiunit_distance", _TRAIN_NAMES, marks=(m1, m2))


_TRAIN_NAMES = {_batch.ARG_X: "a", _batch.ARG_Y: "b"}
_PATTERN_NAMES = {_batch.ARG_X: "x", _batch.ARG_Y: "y"}


def msu_distance(a, b, shift_cost=1.0, unmatched_cost=1.0):
    """Nearest-neighbour matching distance between two spike trains.

    The least total cost of a matching of the two trains in which a matched
    pair costs ``shift_cost * abs(dt)`` and every unmatched time of either
    train costs `unmatched_cost`. It equals `vp_distance` with
    ``insert_cost = delete_cost = unmatched_cost``, found from mutual nearest
    neighbours and an exact search of the rest. Unlike the library's routine
    ``msuDist``, the distance is never capped at 99999999.9.

    Parameters
    ----------
    a, b : array_like, neo.SpikeTrain or quantities array
        The spike times, as for `vp_distance`.
    shift_cost : float or quantities.Quantity, default 1.0
        Cost per unit of time of a matched pair's difference.
    unmatched_cost : float, default 1.0
        Cost of every unmatched time of either train. Finite, not negative.

    Returns
    -------
    Distance
        The distance; this distance returns no matching.

    Raises
    ------
    ValueError
        A time that is NaN or infinite, or a negative or non-finite cost.
    TypeError
        A train that is not a 1-D sequence of real numbers.

    See Also
    --------
    vp_distance : the edit distance, with its alignment.

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.msu_distance([0.0, 10.0], [0.5, 10.25]).distance
    0.75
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
    """Distance between two point patterns by a greedy matching, and the matching.

    A matched pair of points costs the point-pair cost ``c(x, y) =
    (sum over Euclidean coordinates of (w_k d_k)**2) ** (power / 2) + sum
    over separate coordinates of w_k * abs(d_k) ** power``; a point of `y`
    left unmatched costs `insert_cost`, a point of `x` `delete_cost`. The
    matching is built greedily (cheapest pair first), then improved by
    exchanges (``greedy_only=False``) and by a search for chains of
    re-assignments (``search_depth > 0``): it is the matching of the
    library's routine ``stdist``, close to the least cost but not always
    equal to it (see `optimal_distance`).

    Parameters
    ----------
    x, y : array_like
        The patterns, ``(n, d)`` arrays of finite coordinates (a 1-D array
        is ``n`` points of one coordinate); both with the same ``d``.
    insert_cost, delete_cost : float, default 1.0
        Cost of a point of `y` (insert) or of `x` (delete) left unmatched.
    dim_weights : float or array_like of length d, optional
        Weight of each coordinate (default 1).
    dim_kinds : int or array_like of length d, optional
        Kind of each coordinate: non-zero joins the weighted Euclidean
        group, 0 is priced on its own (default: all Euclidean).
    power : float, default 1.0
        The exponent of the point-pair cost, finite and positive.
    tolerance : float, default 0.0
        An exchange or chain is taken only when it lowers the cost by more
        than this.
    search_depth : int, default 0
        Length of the chains of re-assignments searched (0: none).
    greedy_only : bool, default True
        False adds the exchange step.

    Returns
    -------
    Matching
        The distance (the direct sum of the matching's costs) and the
        matching.

    Raises
    ------
    ValueError
        Coordinates that are not finite, patterns of different dimensions,
        negative costs or weights, a negative `search_depth` or `tolerance`.
    TypeError
        Input that is not numeric.

    See Also
    --------
    optimal_distance : the least-cost matching under the same costs.
    pointproto.plotting.plot_matching : draws the matching.

    Examples
    --------
    >>> import pointproto as pp
    >>> r = pp.pattern_distance([[0, 0], [5, 0], [9, 0]], [[0.5, 0], [9.25, 0]])
    >>> r.distance, r.match1
    (1.75, array([ 0, -1,  1]))
    """
    px, py, dims = _two_patterns(x, y, dim_weights, dim_kinds)
    row = _checked.metric("stdist")
    values = _checked.convert(row, dict(
        insert_cost=insert_cost, delete_cost=delete_cost, dim_weights=dim_weights,
        dim_kinds=dim_kinds, power=power, tolerance=tolerance, search_depth=search_depth,
        greedy_only=greedy_only))
    return _distance(row, column_major(px), column_major(py), dims, values, "pattern_distance",
                     _PATTERN_NAMES)


def spa_distance(raw, n1, n2, cutoff, order):
    """The normalised form of an optimal matching cost computed with insert
    and delete costs cutoff^order / 2 and power order: ((raw + cutoff^order
    |n1 - n2| / 2) / max(n1, n2))^(1 / order), 0 for two empty patterns.
    Works elementwise on arrays."""
    raw, n1, n2 = (np.asarray(v, dtype=np.float64) for v in (raw, n1, n2))
    big = np.maximum(n1, n2)
    c = cutoff ** order
    with np.errstate(invalid="ignore", divide="ignore"):
        out = ((raw + c * np.abs(n1 - n2) / 2) / big) ** (1.0 / order)
    out = np.where(big == 0, 0.0, out)
    return out[()] if out.ndim == 0 else out


def spa_settings(normalize, cutoff, order, settings):
    """The settings of the optimal matching behind normalize="spa" (None
    when normalize is None); refuses settings that would change its
    meaning."""
    if normalize is None:
        if cutoff is not None or order is not None:
            raise TypeError('cutoff= and order= go with normalize="spa"')
        return None
    if normalize != "spa":
        raise ValueError(f'normalize must be None or "spa", not {normalize!r}')
    if cutoff is None:
        raise TypeError('normalize="spa" needs cutoff=')
    order = 1.0 if order is None else order
    cutoff, order = float(cutoff), float(order)
    if not (np.isfinite(cutoff) and cutoff > 0):
        raise ValueError(f"cutoff must be a finite positive number, not {cutoff!r}")
    if not (np.isfinite(order) and order >= 1):
        raise ValueError(f"order must be a finite number >= 1, not {order!r}")
    clash = sorted(k for k in ("insert_cost", "delete_cost", "power")
                   if settings.get(k) not in (None, 1.0))
    if clash:
        raise TypeError(f'normalize="spa" sets {clash} from cutoff and order; do not give them')
    return cutoff, order, dict(insert_cost=cutoff ** order / 2, delete_cost=cutoff ** order / 2,
                               power=order)


def optimal_distance(x, y, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
                     power=1.0, label_cost=1.0, *, marks=None, normalize=None, cutoff=None,
                     order=None):
    """The least-cost matching of point patterns x and y.

    The cost model is pattern_distance's, solved exactly (pattern_distance's
    greedy matching can lie above it), the same matching every run; the
    distance is the direct sum of its costs.

    Parameters
    ----------
    x, y : array_like
        n x d arrays of points.
    insert_cost, delete_cost : float
        Cost of an unmatched point of y, of x.
    dim_weights, dim_kinds, power :
        The point-pair cost, as in pattern_distance.
    label_cost : float
        With marks: what a matched pair of different marks adds (inf: such
        pairs are never made; 0: marks ignored).
    marks : pair of sequences, optional
        (marks of x, marks of y): one category per point, of any hashable
        kind (the types of a multitype pattern).
    normalize : None or "spa"
        "spa": the normalised distance of a matching with a cutoff, ((sum of
        min(d, cutoff)^order over pairs + cutoff^order * unmatched) /
        max(n_x, n_y))^(1 / order), d the Euclidean distance; computed by the
        optimal matching with insert and delete costs cutoff^order / 2 and
        power order (do not give them then).
    cutoff : float
        The cutoff of normalize="spa".
    order : float, default 1
        The order of normalize="spa".

    Returns
    -------
    Matching
        Matching(distance, match1, match2).

    Raises
    ------
    ValueError
        A coordinate that is not finite, a setting out of range, marks of
        another length than the points.
    TypeError
        normalize="spa" with insert_cost, delete_cost or power.

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.optimal_distance([[0, 0], [1, 0]], [[0, 0.5]]).distance
    1.5
    >>> pp.optimal_distance([[0, 0]], [[0, 0.5]], marks=(["a"], ["b"]), label_cost=2).distance
    2.0
    >>> pp.optimal_distance([[0, 0], [1, 0]], [[0, 0.5]], normalize="spa", cutoff=1).distance
    0.75
    """
    px, py, dims = _two_patterns(x, y, dim_weights, dim_kinds)
    given = dict(insert_cost=insert_cost, delete_cost=delete_cost, power=power)
    spa = spa_settings(normalize, cutoff, order, given)
    if spa is not None:
        given = spa[2]
    row = _checked.metric("optimal")
    values = _checked.convert(row, dict(given, dim_weights=dim_weights, dim_kinds=dim_kinds,
                                        label_cost=label_cost))
    codes = (None, None)
    if marks is not None:
        if not isinstance(marks, (tuple, list)) or len(marks) != 2:
            raise TypeError("marks must be a pair (marks of x, marks of y)")
        codes = mark_codes(marks[0], marks[1])
        for name, c, p in (("x", codes[0], px), ("y", codes[1], py)):
            if len(c) != p.shape[0]:
                raise ValueError(f"marks[{0 if name == 'x' else 1}] has {len(c)} entries but "
                                 f"{name} has {p.shape[0]} points")
    got = _distance(row, column_major(px), column_major(py), dims, values, "optimal_distance",
                    _PATTERN_NAMES, marks=codes)
    if spa is None:
        return got
    return Matching(float(spa_distance(got.distance, px.shape[0], py.shape[0], spa[0], spa[1])),
                    got.match1, got.match2)
