"""Prototypes of collections of spike trains or point patterns, checked and in numpy.

A collection is a list of items (trains: 1-D times; patterns: n x d
arrays), a pandas DataFrame with a label column, or points= with labels=
of any hashable values. Patterns are numbered in order of first appearance
of their label, or in the order of label_order= (which may also name
patterns without points); the number of patterns is the number of distinct
labels, never a label's value. A missing label (None, NaN, pandas' NA) is
refused, or its point left out with dropna=True (its match is then -1);
labels that are equal but of different kinds (1, True, 1.0) are refused
rather than merged into one pattern.
"""

import ctypes
from dataclasses import dataclass

import numpy as np

from . import _inputs as inp
from . import _progress
from . import raw
from .distances import _checked, _double_ptr, _int_ptr, _ref_d, _ref_i, column_major

INT32_MAX = inp.INT32_MAX


@dataclass(frozen=True)
class TrainPrototype:
    """prototype: the times in order of addition (np.sort gives the train);
    objective: the weighted sum of its distances to the trains; patterns: the
    label of every train, in the order used."""
    prototype: np.ndarray
    objective: float
    patterns: list


@dataclass(frozen=True)
class PatternPrototype:
    """prototype: k x d points (point-major), in the order of addition for
    marginal_prototype and of the grid's growth for grid_prototype;
    objective; match: per collection point, in the order given, the index
    of its prototype point or -1 (int64); patterns: the label of every
    pattern, in the order used."""
    prototype: np.ndarray
    objective: float
    match: np.ndarray
    patterns: list


def _pattern_sizes(coll):
    """The number of points of every pattern, as float64 (for bounds)."""
    return np.bincount(coll.codes, minlength=len(coll.keys) + 1)[1:].astype(np.float64)


def _pattern_bound(coll, w, ins, dele, size, pair_cost):
    """A bound of every objective a pattern prototype builder sums: per
    pattern a distance of at most size prototype points, plus the start
    value of a step."""
    n = coll.points.shape[0]
    sizes = _pattern_sizes(coll)
    with np.errstate(over="ignore", invalid="ignore"):
        return (float(np.sum(w * (size * dele + sizes * ins + pair_cost * np.minimum(size, sizes))))
                + n * (ins + dele))


def _max_size(max_size, coll):
    n = coll.points.shape[0]
    if max_size is None:
        sizes = np.bincount(coll.codes, minlength=len(coll.keys) + 1)
        return int(sizes.max()) if sizes.size else 0
    size = inp.integer(max_size, "max_size")
    if size > n:
        raise ValueError(f"max_size = {size} is more than the {n} points of the collection; "
                         "a prototype is built from them")
    return size


def _train_prototype(routine, desc, trains, points, labels, label_order, columns, dropna,
                     weights, max_size, shift_cost, insert_cost, delete_cost, tolerance, cand_gap,
                     progress):
    units = inp.Units()
    coll = inp.collection(trains, "trains", "train", points=points, labels=labels,
                          label_order=label_order, columns=columns, units=units, dropna=dropna)
    inp.require_patterns(coll, "trains")
    shift = units.shift_cost(shift_cost)
    ins, dele = inp.cost(insert_cost, "insert_cost"), inp.cost(delete_cost, "delete_cost")
    tol = inp.finite(tolerance, "tolerance")
    gap = inp.cost(cand_gap, "cand_gap")
    w = inp.pattern_weights(weights, coll.keys)
    size = _max_size(max_size, coll)
    times = np.ascontiguousarray(coll.points, dtype=np.float64)
    n = times.shape[0]
    sizes = _pattern_sizes(coll)
    span = inp.train_span([np.sort(times)])
    with np.errstate(over="ignore", invalid="ignore"):
        bound = float(np.sum(w * (size * dele + sizes * ins + shift * span * size))) + n * (ins + dele)
    inp.check_sums(bound, desc)
    proto = np.empty(max(size, 1))
    count, objective = ctypes.c_int32(0), ctypes.c_double()

    def call():
        getattr(raw._lib(), routine)(
            _double_ptr(times), _ref_i(n), _int_ptr(coll.codes), _ref_i(len(coll.keys)),
            _ref_i(size), _ref_d(shift), _ref_d(ins), _ref_d(dele), _double_ptr(w),
            _double_ptr(proto), ctypes.byref(count), ctypes.byref(objective), _ref_d(tol),
            _ref_d(gap))

    _progress.run(progress, desc, call)
    k = min(max(count.value, 0), size)
    return TrainPrototype(proto[:k].copy(), _checked(objective.value, desc), coll.keys)


def vp_prototype(trains=None, *, points=None, labels=None, label_order=None, columns=None,
                 dropna=False, weights=None, max_size=None, shift_cost=1.0, insert_cost=1.0,
                 delete_cost=1.0, tolerance=0.0, cand_gap=0.0, progress=False):
    """Greedy prototype spike train of a collection under vp_distance (the
    prototype is the first train of every distance).

    Adds, step by step, the time of the collection that lowers the weighted
    sum of distances most, while it lowers it by more than tolerance and the
    prototype has fewer than max_size times (default: the longest train).
    A time within cand_gap of an earlier one is not tried. weights: one per
    train (a sequence, or a mapping from label). Returns TrainPrototype.
    """
    return _train_prototype("vpProto", "vp_prototype", trains, points, labels, label_order,
                            columns, dropna, weights, max_size, shift_cost, insert_cost,
                            delete_cost, tolerance, cand_gap, progress)


def msu_prototype(trains=None, *, points=None, labels=None, label_order=None, columns=None,
                  dropna=False, weights=None, max_size=None, shift_cost=1.0, insert_cost=1.0,
                  delete_cost=1.0, tolerance=0.0, cand_gap=0.0, progress=False):
    """Greedy prototype spike train under msu_distance, every unmatched time
    costing insert_cost (delete_cost prices only empty trains and the start
    value of a step). Arguments and result as for vp_prototype."""
    return _train_prototype("msuProto", "msu_prototype", trains, points, labels, label_order,
                            columns, dropna, weights, max_size, shift_cost, insert_cost,
                            delete_cost, tolerance, cand_gap, progress)


def _pattern_collection(patterns, points, labels, label_order, columns, dropna):
    coll = inp.collection(patterns, "patterns", "pattern", points=points, labels=labels,
                          label_order=label_order, columns=columns, dropna=dropna)
    inp.require_patterns(coll, "patterns")
    dims = coll.points.shape[1]
    if dims < 1:
        raise ValueError("patterns have no coordinates: a prototype needs at least one")
    return coll, dims


def _match(values, n):
    return values[:n].astype(np.int64)


def grid_size(points, dim_tolerance, dim_max_values):
    """Values per coordinate of the candidate grid and their product, found
    by the library's own candidate scan (getPTC lists the same values as the
    grid, without the per-coordinate limit)."""
    n, dims = points.shape
    values = np.empty(max(n * dims, 1))
    starts = np.zeros(max(dims, 1), np.int32)
    count = ctypes.c_int32(0)
    raw._lib().getPTC(_double_ptr(column_major(points)), _ref_i(n), _ref_i(dims),
                      _double_ptr(values), ctypes.byref(count), _int_ptr(starts),
                      _double_ptr(np.asarray(dim_tolerance, dtype=np.float64)))
    ends = list(starts[1:dims]) + [count.value]
    per_dim = [int(e - s) for s, e in zip(starts[:dims], ends)]
    per_dim = [min(c, m) if m > 0 else c for c, m in zip(per_dim, dim_max_values)]
    total = 1
    for c in per_dim:
        total *= c
    return per_dim, total


def grid_prototype(patterns=None, *, points=None, labels=None, label_order=None, columns=None,
                   dropna=False, weights=None, insert_cost=1.0, delete_cost=1.0, dim_weights=None,
                   dim_kinds=None, power=1.0, dim_tolerance=0.0, dim_max_values=0,
                   max_candidates=10**6, progress=False):
    """Prototype of a collection of point patterns grown over a candidate grid.

    The grid combines, per coordinate, the collection's values that lie at
    least dim_tolerance apart (at most dim_max_values of them; 0: no limit).
    A grid of more than max_candidates points is refused before anything is
    allocated. insert_cost prices a collection point left unmatched,
    delete_cost a prototype point left unmatched in a pattern; the
    point-pair cost is that of pattern_distance. Returns PatternPrototype.
    """
    coll, dims = _pattern_collection(patterns, points, labels, label_order, columns, dropna)
    ins, dele = inp.cost(insert_cost, "insert_cost"), inp.cost(delete_cost, "delete_cost")
    w_dims = inp.per_dim_weights(dim_weights, dims, "dim_weights")
    kinds = inp.dim_kinds(dim_kinds, dims)
    pw = inp.positive(power, "power")
    tolerances = np.asarray(inp.per_dim_values(dim_tolerance, dims, "dim_tolerance", inp.cost))
    limits = inp.per_dim_values(dim_max_values, dims, "dim_max_values", inp.integer)
    limit = inp.integer(max_candidates, "max_candidates", 1)
    w = inp.pattern_weights(weights, coll.keys)
    pair_cost = inp.largest_pair_cost([coll.points], w_dims, kinds, pw)
    inp.check_sums(_pattern_bound(coll, w, ins, dele, coll.points.shape[0], pair_cost),
                   "grid_prototype")
    per_dim, total = grid_size(coll.points, tolerances, limits)
    if total > limit:
        shape = " x ".join(str(c) for c in per_dim)
        raise ValueError(f"the candidate grid would hold {total} points ({shape} values per "
                         f"coordinate), more than max_candidates = {limit}; a larger "
                         "dim_tolerance or a dim_max_values limit shrinks it (or raise "
                         "max_candidates)")
    n = coll.points.shape[0]
    flat = column_major(coll.points)
    proto = np.empty(max(n * dims, 1))
    match = np.full(max(n, 1), -1, np.int32)
    count, objective = ctypes.c_int32(0), ctypes.c_double()
    maxima = np.asarray(limits, dtype=np.int32)

    def call():
        raw._lib().kernProto(_double_ptr(flat), _ref_i(n), _int_ptr(coll.codes), _int_ptr(match),
                             _ref_i(len(coll.keys)), _ref_i(dims), _double_ptr(w_dims),
                             _ref_d(ins), _ref_d(dele), _double_ptr(w), _int_ptr(kinds),
                             _ref_d(pw), _double_ptr(proto), ctypes.byref(count),
                             _double_ptr(tolerances), _int_ptr(maxima),
                             _ref_i(min(total, INT32_MAX)), ctypes.byref(objective))

    _progress.run(progress, "grid_prototype", call)
    k = min(max(count.value, 0), n)
    # The library writes the prototype column-major with k rows.
    points_out = proto[:k * dims].reshape(dims, k).T.copy()
    return PatternPrototype(points_out, _checked(objective.value, "grid_prototype"),
                            coll.per_point(_match(match, n), -1), coll.keys)


def marginal_prototype(patterns=None, *, points=None, labels=None, label_order=None,
                       columns=None, dropna=False, weights=None, max_size=None, insert_cost=1.0,
                       delete_cost=1.0, dim_weights=None, dim_kinds=None, power=1.0,
                       tolerance=0.0, search_depth=0, greedy_only=True, lattice_sizes=3,
                       spacing_frac=0.1, dim_tolerance=0.0, max_lattice=10**5, progress=False):
    """Prototype of a collection of point patterns by marginal lattice search.

    Each new point is searched on a lattice of lattice_sizes values per
    coordinate (at most max_lattice points, each priced with
    pattern_distance against every pattern) that shrinks around its best
    point; the point is kept unless it raises the objective. max_size
    (default: the largest pattern) bounds the prototype; dim_tolerance thins
    the candidate values, spacing_frac spaces the lattice values. The
    distance settings are those of pattern_distance, the prototype first.
    Returns PatternPrototype.
    """
    coll, dims = _pattern_collection(patterns, points, labels, label_order, columns, dropna)
    ins, dele = inp.cost(insert_cost, "insert_cost"), inp.cost(delete_cost, "delete_cost")
    w_dims = inp.per_dim_weights(dim_weights, dims, "dim_weights")
    kinds = inp.dim_kinds(dim_kinds, dims)
    pw = inp.positive(power, "power")
    tol = inp.finite(tolerance, "tolerance")
    depth = inp.integer(search_depth, "search_depth")
    greedy = inp.flag(greedy_only, "greedy_only")
    sizes = inp.per_dim_values(lattice_sizes, dims, "lattice_sizes",
                               lambda v, nm: inp.integer(v, nm, 1))
    spacing = np.asarray(inp.per_dim_values(spacing_frac, dims, "spacing_frac", inp.cost))
    tolerances = np.asarray(inp.per_dim_values(dim_tolerance, dims, "dim_tolerance", inp.cost))
    limit = inp.integer(max_lattice, "max_lattice", 1)
    lattice = 1
    for s in sizes:
        lattice *= s
    if lattice > limit:
        raise ValueError(f"the lattice would hold {lattice} points "
                         f"({' x '.join(map(str, sizes))}), more than max_lattice = {limit}; "
                         "smaller lattice_sizes shrink it (or raise max_lattice)")
    w = inp.pattern_weights(weights, coll.keys)
    size = _max_size(max_size, coll)
    # Lattice points lie in the collection's range widened by a hundredth of
    # it on each side: their pair costs stay below twice the span's.
    with np.errstate(over="ignore"):
        pair_cost = inp.largest_pair_cost([coll.points], w_dims, kinds, pw) * np.float64(2.0) ** pw
    inp.check_sums(_pattern_bound(coll, w, ins, dele, size, pair_cost), "marginal_prototype")
    n = coll.points.shape[0]
    flat = column_major(coll.points)
    proto = np.empty(max(size * dims, 1))
    match = np.full(max(n, 1), -1, np.int32)
    count, objective = ctypes.c_int32(0), ctypes.c_double()
    lattice_sizes_c = np.asarray(sizes, dtype=np.int32)

    def call():
        raw._lib().margPT(_double_ptr(flat), _ref_i(n), _int_ptr(coll.codes), _ref_i(dims),
                          _ref_i(len(coll.keys)), _ref_i(size), _double_ptr(w_dims), _ref_d(ins),
                          _ref_d(dele), _double_ptr(w), _ref_i(depth), _int_ptr(lattice_sizes_c),
                          _double_ptr(spacing), _double_ptr(proto), ctypes.byref(count),
                          ctypes.byref(objective), _ref_d(tol), _double_ptr(tolerances),
                          _int_ptr(match), _int_ptr(kinds), _ref_d(pw), None,
                          _ref_i(int(greedy)))

    _progress.run(progress, "marginal_prototype", call)
    k = min(max(count.value, 0), size)
    return PatternPrototype(proto[:k * dims].reshape(k, dims).copy(),
                            _checked(objective.value, "marginal_prototype"),
                            coll.per_point(_match(match, n), -1),
                            coll.keys)
