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
    """Greedy prototype spike train of a collection under vp_distance (the
    prototype is the first train of every distance).

    Adds, step by step, the time of the collection that lowers the weighted
    sum of distances most, while it lowers it by more than tolerance and the
    prototype has fewer than max_size times (default: the longest train).
    A time within cand_gap of an earlier one is not tried. weights: one
    number for every train, one per train (a sequence) or a mapping from
    label. The objective is the direct sum of the weighted distances.
    Returns TrainPrototype.
    """
    return _train_prototype("vp", "vp_prototype", trains, points, labels, label_order,
                            columns, dropna, weights, max_size, shift_cost, insert_cost,
                            delete_cost, tolerance, cand_gap, progress)


def msu_prototype(trains=None, *, points=None, labels=None, label_order=None, columns=None,
                  dropna=False, weights=None, max_size=None, shift_cost=1.0, insert_cost=1.0,
                  delete_cost=1.0, tolerance=0.0, cand_gap=0.0, progress=False):
    """Greedy prototype spike train under msu_distance, every unmatched time
    costing insert_cost (delete_cost prices only empty trains and the start
    value of a step). Arguments and result as for vp_prototype."""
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
    least dim_tolerance apart (at most dim_max_values of them; 0: no limit).
    A grid of more than max_candidates points is refused before anything is
    allocated. insert_cost prices a collection point left unmatched,
    delete_cost a prototype point left unmatched in a pattern; the
    point-pair cost is that of pattern_distance. Returns PatternPrototype.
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
    """Prototype of a collection of point patterns by marginal lattice search.

    Each new point is searched on a lattice of lattice_sizes values per
    coordinate (at most max_lattice points, each priced with
    pattern_distance against every pattern) that shrinks around its best
    point; the point is kept unless it raises the objective. max_size
    (default: the largest pattern) bounds the prototype; dim_tolerance thins
    the candidate values, spacing_frac spaces the lattice values. The
    distance settings are those of pattern_distance, the prototype first;
    the objective is the direct sum of the weighted distances. Returns
    PatternPrototype.
    """
    return _pattern_prototype("marginal", "marginal_prototype", patterns, points, labels,
                              label_order, columns, dropna, weights, progress, dict(
                                  max_size=max_size, insert_cost=insert_cost,
                                  delete_cost=delete_cost, dim_weights=dim_weights,
                                  dim_kinds=dim_kinds, power=power, tolerance=tolerance,
                                  search_depth=search_depth, greedy_only=greedy_only,
                                  lattice_sizes=lattice_sizes, spacing_frac=spacing_frac,
                                  dim_tolerance=dim_tolerance, max_lattice=max_lattice))
