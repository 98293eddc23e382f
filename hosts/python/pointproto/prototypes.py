"""Prototypes of collections of spike trains or point patterns, by the
checked layer's builders.

A collection is a list of items (trains: 1-D times; patterns: n x d
arrays), a pandas DataFrame with a label column, or points= with labels=
of any hashable values. Patterns are numbered in order of first appearance
of their label, or in the order of label_order= (which may also name
patterns without points); the number of patterns is the number of distinct
labels, never a label's value. A missing label (None, NaN, pandas' NA) is
refused, or its point left out with dropna=True (its match is then -1);
labels that are equal but of different kinds (1, True, 1.0) are refused
rather than merged into one pattern.

Every builder runs in the library with progress reports: progress=True
shows them, and Ctrl-C stops the build at the end of the step under way.
"""

import ctypes
from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np

from . import _batch
from . import _checked
from . import _inputs as inp
from . import _interrupt
from . import _progress
from .distances import column_major


@dataclass(frozen=True)
class TrainPrototype:
    """The prototype of a collection of spike trains.

    Attributes
    ----------
    prototype : numpy.ndarray of float64
        The prototype's times in order of addition (``np.sort`` gives the
        train).
    objective : float
        The weighted sum of the prototype's distances to the trains.
    patterns : list
        The label of every train, in the order used.
    """
    prototype: np.ndarray
    objective: float
    patterns: list


@dataclass(frozen=True)
class PatternPrototype:
    """The prototype of a collection of point patterns.

    Attributes
    ----------
    prototype : numpy.ndarray of float64, shape (k, d)
        The prototype's points, in order of addition (marginal search) or of
        the grid's growth (grid search).
    objective : float
        The weighted sum of the prototype's distances to the patterns.
    match : numpy.ndarray of int64
        For every collection point, in the order given, the index of its
        prototype partner, or -1.
    patterns : list
        The label of every pattern, in the order used.
    """
    prototype: np.ndarray
    objective: float
    match: np.ndarray
    patterns: list


def _weights(weights, keys):
    """One weight per pattern in pattern order: a number for every pattern,
    a sequence, or a mapping from label (a label it does not name weighs
    1)."""
    if isinstance(weights, Mapping):
        return [weights.get(k, 1.0) for k in keys]
    return weights


class _Places:
    """The caller's names of a collection's points: points[j] for points=
    with labels=, name[p][i] (or name[p][i, k]) for a list of items."""

    def __init__(self, coll, name, patterns):
        self.coll, self.name, self.patterns = coll, name, patterns

    def of(self, refusal):
        if refusal.argument == _batch.ARG_LABELS:
            return "labels"
        if refusal.argument != _batch.ARG_X or refusal.point < 0:
            return None
        j = int(refusal.point)
        if self.coll.kept is not None:
            j = int(self.coll.kept[j])
        suffix = f", {refusal.coordinate}" if self.patterns and refusal.coordinate >= 0 else ""
        if self.coll.starts is None:
            return f"{self.coll.points_name}[{j}{suffix}]"
        p = int(np.searchsorted(self.coll.starts, j, side="right")) - 1
        return f"{self.name}[{p}][{j - int(self.coll.starts[p])}{suffix}]"


def _build(builder, what, coll, name, dims, given, units, progress):
    """Runs one builder of the registry on a labelled collection; returns
    (prototype k x dims, objective, match or None)."""
    row = _checked.table().builders[builder]
    values = _checked.convert(row, given, units, "builder")
    points = np.ascontiguousarray(coll.points, dtype=np.float64)
    flat = points if dims == 1 and points.ndim == 1 else column_major(points.reshape(-1, dims))
    codes = np.ascontiguousarray(coll.codes, dtype=np.int32)
    labelled = _batch.Labelled(flat.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                               codes.ctypes.data_as(ctypes.POINTER(ctypes.c_int32)),
                               codes.shape[0], len(coll.keys), dims)
    settings, refusal = values.struct(), _batch.Refusal()
    places = _Places(coll, name, not row.trains)
    lib = _batch.library()
    size = _batch.PrototypeSize()
    status = lib.pointproto_prototypeSize(row.id, ctypes.byref(labelled), ctypes.byref(settings),
                                          ctypes.byref(size), ctypes.byref(refusal))
    _check(status, refusal, what, places)
    proto = np.empty(max(size.protoCount, 1))
    match = np.full(max(size.matchCount, 1), -1, np.int32) if size.matchCount else None
    count, objective = ctypes.c_int64(0), ctypes.c_double()
    bar = _progress.bar(progress, size.maxPoints, what, "steps")
    try:
        status, control = _interrupt.call(
            1, bar, lambda *a: lib.pointproto_prototype(
                *a, proto.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), size.protoCount,
                ctypes.byref(count),
                None if match is None else match.ctypes.data_as(ctypes.POINTER(ctypes.c_int32)),
                size.matchCount, ctypes.byref(objective), ctypes.byref(refusal)),
            row.id, ctypes.byref(labelled), ctypes.byref(settings))
        if status == _batch.OK:  # a build may stop before its most steps
            bar.update(size.maxPoints - bar.n)
    finally:
        bar.close()
    control.raise_failure()
    _check(status, refusal, what, places)
    k = int(count.value)
    out = proto[:k * dims].reshape(k, dims).copy()
    found = np.empty(0, np.int32) if match is None else match[:codes.shape[0]]
    return out, objective.value, found


def _check(status, refusal, what, places):
    _checked.check(status, refusal, what, {}, places=places.of)


def _train_prototype(builder, what, trains, points, labels, label_order, columns, dropna,
                     weights, max_size, shift_cost, insert_cost, delete_cost, tolerance, cand_gap,
                     progress):
    units = inp.Units()
    coll = inp.collection(trains, "trains", "train", points=points, labels=labels,
                          label_order=label_order, columns=columns, units=units, dropna=dropna,
                          finite=False)
    given = dict(shift_cost=shift_cost, insert_cost=insert_cost, delete_cost=delete_cost,
                 tolerance=tolerance, cand_gap=cand_gap, weights=_weights(weights, coll.keys),
                 max_size=max_size)
    given = {k: v for k, v in given.items() if v is not None}
    proto, objective, _ = _build(builder, what, coll, "trains", 1, given, units, progress)
    return TrainPrototype(proto[:, 0].copy(), objective, coll.keys)


def vp_prototype(trains=None, *, points=None, labels=None, label_order=None, columns=None,
                 dropna=False, weights=None, max_size=None, shift_cost=1.0, insert_cost=1.0,
                 delete_cost=1.0, tolerance=0.0, cand_gap=0.0, progress=False):
    """Greedy prototype spike train of a collection under the edit distance.

    Starting from the empty train, adds step by step the time of the
    collection that lowers the weighted sum of `vp_distance` distances
    (prototype first) most, while it lowers it by more than `tolerance` and
    the prototype has fewer than `max_size` times.

    Parameters
    ----------
    trains : sequence or mapping of array_like, or pandas.DataFrame, optional
        The collection: a sequence of spike trains (numpy arrays, lists,
        neo.SpikeTrain), a mapping from label to train, or a DataFrame with
        a label column and one time column. Empty trains are allowed;
        unsorted trains are sorted first.
    points, labels : array_like, optional
        The collection as all times with the label of each (instead of
        `trains`); every distinct label is one train.
    label_order : sequence, optional
        The order of the labels (default: order of first appearance).
    columns : sequence of str, optional
        The DataFrame's time column.
    dropna : bool, default False
        Leave out points whose label is missing (None, NaN, pandas.NA)
        instead of refusing them.
    weights : float, sequence or mapping, optional
        Weight of each train (one number for all, one per train, or a
        mapping from label); default 1.
    max_size : int, optional
        Most times in the prototype (default: the longest train).
    shift_cost, insert_cost, delete_cost : float, default 1.0
        The costs of `vp_distance`.
    tolerance : float, default 0.0
        A step must lower the sum by more than this.
    cand_gap : float, default 0.0
        A candidate time within this of an earlier candidate is not tried.
    progress : bool or callable, default False
        True shows a bar; a function is called with (steps done, most
        steps).

    Returns
    -------
    TrainPrototype

    Raises
    ------
    ValueError
        Times or coordinates that are not finite, negative costs or weights,
        a negative tolerance, missing labels (unless `dropna`), or sizes the
        library cannot hold; the message names the argument and the index.
    TypeError
        Input that is not numeric, or a collection that is one train.

    See Also
    --------
    msu_prototype : the same under the nearest-neighbour distance.
    pointproto.plotting.plot_raster : draws the trains and the prototype.

    Examples
    --------
    >>> import pointproto as pp
    >>> r = pp.vp_prototype([[1.0, 2.0], [1.1, 2.05], [0.9]], shift_cost=1)
    >>> sorted(r.prototype.tolist()), round(r.objective, 3)
    ([1.0, 2.0], 1.25)
    """
    return _train_prototype("vp", "vp_prototype", trains, points, labels, label_order,
                            columns, dropna, weights, max_size, shift_cost, insert_cost,
                            delete_cost, tolerance, cand_gap, progress)


def msu_prototype(trains=None, *, points=None, labels=None, label_order=None, columns=None,
                  dropna=False, weights=None, max_size=None, shift_cost=1.0, insert_cost=1.0,
                  delete_cost=1.0, tolerance=0.0, cand_gap=0.0, progress=False):
    """Greedy prototype spike train under the nearest-neighbour distance.

    As `vp_prototype`, each distance being `msu_distance` with every
    unmatched time costing `insert_cost` (`delete_cost` prices only empty
    trains and the start value of a step).

    Parameters
    ----------
    trains : sequence or mapping of array_like, or pandas.DataFrame, optional
        The collection: a sequence of spike trains (numpy arrays, lists,
        neo.SpikeTrain), a mapping from label to train, or a DataFrame with
        a label column and one time column. Empty trains are allowed;
        unsorted trains are sorted first.
    points, labels : array_like, optional
        The collection as all times with the label of each (instead of
        `trains`); every distinct label is one train.
    label_order : sequence, optional
        The order of the labels (default: order of first appearance).
    columns : sequence of str, optional
        The DataFrame's time column.
    dropna : bool, default False
        Leave out points whose label is missing (None, NaN, pandas.NA)
        instead of refusing them.
    weights, max_size, shift_cost, insert_cost, delete_cost, tolerance, cand_gap, progress
        As for `vp_prototype`.

    Returns
    -------
    TrainPrototype

    Raises
    ------
    ValueError
        Times or coordinates that are not finite, negative costs or weights,
        a negative tolerance, missing labels (unless `dropna`), or sizes the
        library cannot hold; the message names the argument and the index.
    TypeError
        Input that is not numeric, or a collection that is one train.

    See Also
    --------
    vp_prototype

    Examples
    --------
    >>> import pointproto as pp
    >>> r = pp.msu_prototype([[1.0, 2.0], [1.1, 2.05], [0.9]], shift_cost=1)
    >>> sorted(r.prototype.tolist())
    [1.0, 2.0]
    """
    return _train_prototype("msu", "msu_prototype", trains, points, labels, label_order,
                            columns, dropna, weights, max_size, shift_cost, insert_cost,
                            delete_cost, tolerance, cand_gap, progress)


def _pattern_prototype(builder, what, patterns, points, labels, label_order, columns, dropna,
                       weights, progress, given):
    coll = inp.collection(patterns, "patterns", "pattern", points=points, labels=labels,
                          label_order=label_order, columns=columns, dropna=dropna, finite=False)
    dims = coll.points.shape[1]
    given = dict(given, weights=_weights(weights, coll.keys))
    given = {k: v for k, v in given.items() if v is not None}
    proto, objective, match = _build(builder, what, coll, "patterns", dims, given, None, progress)
    return PatternPrototype(proto, objective, coll.per_point(match.astype(np.int64), -1),
                            coll.keys)


def grid_prototype(patterns=None, *, points=None, labels=None, label_order=None, columns=None,
                   dropna=False, weights=None, insert_cost=1.0, delete_cost=1.0, dim_weights=None,
                   dim_kinds=None, power=1.0, dim_tolerance=0.0, dim_max_values=0,
                   max_candidates=10**6, progress=False):
    """Prototype of a collection of point patterns grown over a candidate grid.

    The grid combines, per coordinate, the collection's values that lie at
    least `dim_tolerance` apart (at most `dim_max_values` of them). The
    prototype grows one grid point at a time, the point that most lowers the
    weighted sum of distances to the patterns, while one does.

    Parameters
    ----------
    patterns : sequence or mapping of array_like, or pandas.DataFrame, optional
        The collection: a sequence of ``(n, d)`` point patterns, a mapping
        from label to pattern, or a DataFrame with a label column and
        coordinate columns. Empty patterns are allowed.
    points, labels : array_like, optional
        The collection as all points with the label of each (instead of
        `patterns`).
    label_order : sequence, optional
        The order of the labels (default: order of first appearance).
    columns : sequence of str, optional
        The DataFrame's coordinate columns (default: every column but the
        labels).
    dropna : bool, default False
        Leave out points whose label is missing instead of refusing them
        (their ``match`` is then -1).
    weights : float, sequence or mapping, optional
        Weight of each pattern; default 1.
    insert_cost : float, default 1.0
        Cost of a collection point left unmatched.
    delete_cost : float, default 1.0
        Cost of a prototype point left unmatched in a pattern.
    dim_weights, dim_kinds, power
        The point-pair cost, as for `pattern_distance`.
    dim_tolerance : float, default 0.0
        Values of a coordinate closer than this count as one.
    dim_max_values : int, default 0
        Most values per coordinate (0: no limit).
    max_candidates : int, default 1000000
        A grid of more points is refused before anything is allocated.
    progress : bool or callable, default False
        True shows a bar; a function is called with (steps done, most
        steps).

    Returns
    -------
    PatternPrototype

    Raises
    ------
    ValueError
        Times or coordinates that are not finite, negative costs or weights,
        a negative tolerance, missing labels (unless `dropna`), or sizes the
        library cannot hold; the message names the argument and the index.
    TypeError
        Input that is not numeric, or a collection that is one train.

    See Also
    --------
    marginal_prototype : the search on a shrinking lattice.
    pointproto.plotting.plot_prototype : draws the collection and prototype.

    Examples
    --------
    >>> import pointproto as pp
    >>> r = pp.grid_prototype([[[0, 0], [5, 5]], [[0.1, 0], [5, 5.1]]], dim_tolerance=0.5)
    >>> r.prototype.shape[1], r.match.tolist()
    (2, [1, 0, 1, 0])
    """
    return _pattern_prototype("grid", "grid_prototype", patterns, points, labels, label_order,
                              columns, dropna, weights, progress, dict(
                                  insert_cost=insert_cost, delete_cost=delete_cost,
                                  dim_weights=dim_weights, dim_kinds=dim_kinds, power=power,
                                  dim_tolerance=dim_tolerance, dim_max_values=dim_max_values,
                                  max_candidates=max_candidates))


def marginal_prototype(patterns=None, *, points=None, labels=None, label_order=None,
                       columns=None, dropna=False, weights=None, max_size=None, insert_cost=1.0,
                       delete_cost=1.0, dim_weights=None, dim_kinds=None, power=1.0,
                       tolerance=0.0, search_depth=0, greedy_only=True, lattice_sizes=3,
                       spacing_frac=0.1, dim_tolerance=0.0, max_lattice=10**6, progress=False):
    """Prototype of a collection of point patterns by a marginal lattice search.

    Each new point is searched on a lattice of `lattice_sizes` values per
    coordinate, each lattice point priced with `pattern_distance` against
    every pattern, the lattice shrinking around its best point; the point is
    kept unless it raises the objective.

    Parameters
    ----------
    patterns : sequence or mapping of array_like, or pandas.DataFrame, optional
        The collection: a sequence of ``(n, d)`` point patterns, a mapping
        from label to pattern, or a DataFrame with a label column and
        coordinate columns. Empty patterns are allowed.
    points, labels : array_like, optional
        The collection as all points with the label of each (instead of
        `patterns`).
    label_order : sequence, optional
        The order of the labels (default: order of first appearance).
    columns : sequence of str, optional
        The DataFrame's coordinate columns (default: every column but the
        labels).
    dropna : bool, default False
        Leave out points whose label is missing instead of refusing them
        (their ``match`` is then -1).
    weights : float, sequence or mapping, optional
        Weight of each pattern; default 1.
    max_size : int, optional
        Most points in the prototype (default: the largest pattern).
    insert_cost : float, default 1.0
        Cost of a collection point left unmatched.
    delete_cost : float, default 1.0
        Cost of a prototype point left unmatched in a pattern.
    dim_weights, dim_kinds, power, tolerance, search_depth, greedy_only
        The distance, as for `pattern_distance` (the prototype first).
    lattice_sizes : int or sequence of int, default 3
        Lattice values per coordinate.
    spacing_frac : float, default 0.1
        Spacing of the lattice values, as a fraction of the search box.
    dim_tolerance : float, default 0.0
        Candidate values of a coordinate closer than this count as one.
    max_lattice : int, default 1000000
        A lattice of more points is refused before anything is allocated.
    progress : bool or callable, default False
        True shows a bar; a function is called with (steps done, most
        steps).

    Returns
    -------
    PatternPrototype

    Raises
    ------
    ValueError
        Times or coordinates that are not finite, negative costs or weights,
        a negative tolerance, missing labels (unless `dropna`), or sizes the
        library cannot hold; the message names the argument and the index.
    TypeError
        Input that is not numeric, or a collection that is one train.

    See Also
    --------
    grid_prototype : the search over a fixed grid of candidates.
    pointproto.plotting.plot_prototype : draws the collection and prototype.

    Examples
    --------
    >>> import pointproto as pp
    >>> r = pp.marginal_prototype([[1, 5], [1.2, 5.1]], dim_tolerance=0.01)
    >>> r.prototype.tolist(), r.match.tolist()
    ([[5.0], [1.0]], [1, 0, 1, 0])
    """
    return _pattern_prototype("marginal", "marginal_prototype", patterns, points, labels,
                              label_order, columns, dropna, weights, progress, dict(
                                  max_size=max_size, insert_cost=insert_cost,
                                  delete_cost=delete_cost, dim_weights=dim_weights,
                                  dim_kinds=dim_kinds, power=power, tolerance=tolerance,
                                  search_depth=search_depth, greedy_only=greedy_only,
                                  lattice_sizes=lattice_sizes, spacing_frac=spacing_frac,
                                  dim_tolerance=dim_tolerance, max_lattice=max_lattice))
