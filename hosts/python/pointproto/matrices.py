"""Distance matrices of whole collections: pairwise_distances and cross_distances.

Every entry is the single distance routine called on that pair in that
order (the row's item first), so the matrix is the same bit for bit
whatever n_jobs. The collection goes to the batch library
(libpointproto_batch.so) once, flat, and it computes the matrix on n_jobs
of its own threads, reporting its progress to a callback.
"""

import ctypes
import os

import numpy as np

from . import _batch
from . import _inputs as inp
from . import _interrupt
from . import _memory
from . import _progress
from .distances import (OPTIMAL_KEYWORDS, PATTERN_KEYWORDS, OptimalSettings, PatternSettings,
                        column_major)

_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)

_KEYWORDS = {
    "vp": ("shift_cost", "insert_cost", "delete_cost"),
    "msu": ("shift_cost", "unmatched_cost"),
    "pattern": PATTERN_KEYWORDS,
    "optimal": OPTIMAL_KEYWORDS,
}
_TRAIN_METRICS = ("vp", "msu")


def _metric_name(metric):
    if not isinstance(metric, str) or metric not in _KEYWORDS:
        raise ValueError(f"metric must be one of {sorted(_KEYWORDS)}, not {metric!r}")
    return metric


class _MetricSettings:
    """A metric with its checked settings."""

    def __init__(self, metric, settings, units, dims):
        unknown = sorted(set(settings) - set(_KEYWORDS[metric]))
        if unknown:
            raise TypeError(f"metric {metric!r} takes the settings {list(_KEYWORDS[metric])}, "
                            f"not {unknown}")
        self.metric = metric
        get = settings.get
        if metric == "vp":
            self.shift = units.shift_cost(get("shift_cost", 1.0))
            self.insert = inp.cost(get("insert_cost", 1.0), "insert_cost")
            self.delete = inp.cost(get("delete_cost", 1.0), "delete_cost")
        elif metric == "msu":
            self.shift = units.shift_cost(get("shift_cost", 1.0))
            self.unmatched = inp.cost(get("unmatched_cost", 1.0), "unmatched_cost")
        elif metric == "pattern":
            self.pattern = PatternSettings(dims, **settings)
        else:
            self.pattern = OptimalSettings(dims, **settings)

    def batch_metric(self):
        m = _batch.Metric()
        if self.metric == "vp":
            m.kind, m.shiftCost, m.insertCost, m.deleteCost = (_batch.METRIC_VP, self.shift,
                                                               self.insert, self.delete)
        elif self.metric == "msu":
            m.kind, m.shiftCost, m.unmatchedCost = _batch.METRIC_MSU, self.shift, self.unmatched
        else:
            s = self.pattern
            m.kind = _batch.METRIC_STDIST if self.metric == "pattern" else _batch.METRIC_OPTIMAL
            m.insertCost, m.deleteCost = s.insert_cost, s.delete_cost
            m.dimWeights = s.dim_weights.ctypes.data_as(_pd)
            m.dimKinds = s.dim_kinds.ctypes.data_as(_pi)
            m.power = s.power
            if self.metric == "pattern":
                m.tolerance, m.searchDepth, m.greedyOnly = (s.tolerance, s.search_depth,
                                                            int(s.greedy_only))
        return m


def _items(collection, name, spec_metric, units, dims=None, **form):
    kind = "train" if spec_metric in _TRAIN_METRICS else "pattern"
    coll = inp.collection(collection, name, kind, units=units, need_items=True, dims=dims, **form)
    return coll.items, coll


def _layout(items, metric):
    """Each item as the library takes it: a sorted train, or a pattern
    column-major."""
    if metric in _TRAIN_METRICS:
        return [np.ascontiguousarray(t, dtype=np.float64) for t in items]
    return [column_major(p) for p in items]


def _jobs(n_jobs):
    n = inp.integer(n_jobs, "n_jobs", -1)
    if n == 0:
        raise ValueError("n_jobs must be at least 1, or -1 for every core")
    return (os.cpu_count() or 1) if n == -1 else n


def _check_memory(entries, what):
    _memory.check(entries * 8, f"{what} of {entries} entries",
                     "; pointproto.distributed.pairwise_distances writes it tile by tile into a file")


def _csr(flat, sizes, dims):
    values = np.concatenate(flat) if flat else np.empty(0)
    offsets = np.zeros(len(sizes) + 1, np.int64)
    np.cumsum(sizes, out=offsets[1:])
    c = _batch.Collection()
    c.values = values.ctypes.data_as(_pd)
    c.offsets = offsets.ctypes.data_as(ctypes.POINTER(ctypes.c_int64))
    c.count, c.nDims = len(sizes), dims
    return c, (values, offsets)


class _BatchRun:
    """The run control of one batch call: threads and a progress callback
    that moves the bar and stops the run on Ctrl-C (noted by `interrupts`)
    or when the bar itself fails. The callback cannot raise: ctypes would
    print such an exception and carry on."""

    def __init__(self, n_jobs, bar, interrupts):
        self.failure = None

        def progress(done, total, _):
            if interrupts.requested:
                return 1
            try:
                bar.update(done - bar.n)
                return 0
            except BaseException as error:  # handed to the caller after the run
                self.failure = error
                return 1

        self.callback = _batch.PROGRESS(progress)
        self.run = _batch.Run(n_jobs, self.callback, None)

    def check(self, status, message, what):
        # A failure during the last report still reaches the caller, even
        # though the run itself had finished.
        if self.failure is not None:
            raise self.failure
        _batch.check(status, message, what)


def _call(n_jobs, bar, entry, *args):
    """Calls a batch entry point with a run control as its argument after
    args (the output and message follow it), Ctrl-C held for the length of
    the call; returns its status and the control."""
    with _interrupt.Interrupts() as interrupts:
        control = _BatchRun(n_jobs, bar, interrupts)
        status = entry(*args, ctypes.byref(control.run))
    return status, control


def _condensed(job, flat, sizes, dims, n_jobs, bar, out=None):
    """The condensed matrix of one collection, by pointproto_pdist (into
    out, a contiguous float64 array of its size, when given)."""
    n = len(sizes)
    if out is None:
        out = np.empty(n * (n - 1) // 2)
    if out.size == 0:
        return out
    coll, keep = _csr(flat, sizes, dims)
    message = ctypes.create_string_buffer(512)
    lib = _batch.library()
    status, control = _call(
        n_jobs, bar, lambda *a: lib.pointproto_pdist(*a, out.ctypes.data_as(_pd), out.size,
                                                     message, len(message)),
        ctypes.byref(coll), ctypes.byref(job.batch_metric()))
    control.check(status, message, "pairwise_distances")
    del keep
    return out


def _block(job, flat_a, sizes_a, flat_b, sizes_b, dims, n_jobs, bar, rows=None):
    """Rows of the block between two collections, by pointproto_cdist."""
    m, n = len(sizes_a), len(sizes_b)
    begin_row, end_row = (0, m) if rows is None else rows
    out = np.empty((end_row - begin_row, n))
    if out.size == 0:
        return out
    ca, keep_a = _csr(flat_a, sizes_a, dims)
    cb, keep_b = _csr(flat_b, sizes_b, dims)
    message = ctypes.create_string_buffer(512)
    lib = _batch.library()
    status, control = _call(
        n_jobs, bar, lambda *a: lib.pointproto_cdist(*a, out.ctypes.data_as(_pd), out.size,
                                                     message, len(message)),
        ctypes.byref(ca), ctypes.byref(cb), begin_row, end_row, ctypes.byref(job.batch_metric()))
    control.check(status, message, "cross_distances")
    del keep_a, keep_b
    return out


def _fail_on_nan(matrix, what):
    if np.isnan(matrix).any():
        # Inputs were checked finite: NaN is the library's out-of-memory sign.
        raise MemoryError(f"{what}: the library could not get the working memory for a pair")


def _square_matrix(job, flat, sizes, dims, n_jobs, bar):
    """The square matrix of one collection, in one n x n array: the
    condensed matrix is computed into its first n (n - 1) / 2 entries and
    spread out in place."""
    n = len(sizes)
    square = np.empty((n, n))
    _condensed(job, flat, sizes, dims, n_jobs, bar, square.reshape(-1)[:n * (n - 1) // 2])
    return _spread(square)


def _spread(square):
    """Turns an n x n array whose first n (n - 1) / 2 entries hold a
    condensed matrix into the symmetric matrix with a zero diagonal.

    Row i of the condensed form starts at entry n i - i (i + 1) / 2, never
    after its place in the square (n i + i + 1), and every entry written
    for row i (its upper part, its diagonal, column i below it) lies after
    the condensed rows before it; taking the rows from the last to the
    first therefore moves each one before anything overwrites it.
    """
    n = square.shape[0]
    flat = square.reshape(-1)
    for i in range(n - 1, -1, -1):
        start = n * i - i * (i + 1) // 2
        length = n - 1 - i
        flat[n * i + i + 1:n * (i + 1)] = flat[start:start + length]  # overlap-safe in numpy
        square[i, i] = 0.0
        square[i + 1:, i] = square[i, i + 1:]
    return square


def _sizes(items):
    return np.asarray([t.shape[0] for t in items], dtype=np.int64)


def pairwise_distances(collection=None, metric="vp", n_jobs=1, progress=False, condensed=False,
                       *, points=None, labels=None, label_order=None, columns=None, dropna=False,
                       **settings):
    """The distance matrix of a collection of spike trains (metric "vp" or
    "msu") or point patterns ("pattern" or "optimal").

    settings are the keywords of vp_distance, msu_distance, pattern_distance
    or optimal_distance. Entry (i, j) with i < j is the distance from item i
    (first argument) to item j; the matrix is symmetric with a zero
    diagonal, as scipy.spatial.distance.squareform makes it (for settings
    where the order matters, cross_distances(c, c) gives both orders).
    condensed=True returns scipy's condensed form (pdist order), which
    scipy.cluster.hierarchy.linkage takes directly. n_jobs threads (-1:
    every core) give the same result as one. progress=True shows a bar.
    """
    metric = _metric_name(metric)
    units = inp.Units()
    items, _ = _items(collection, "collection", metric, units, points=points, labels=labels,
                      label_order=label_order, columns=columns, dropna=dropna)
    dims = _dims(items, metric)
    job = _MetricSettings(metric, settings, units, dims)
    jobs = _jobs(n_jobs)
    n = len(items)
    _check_sums(job, items, items, "pairwise_distances")
    # The result is the whole of the peak: the square form is spread out in
    # the array the condensed one was computed into.
    _check_memory(n * (n - 1) // 2 if condensed else n * n, "the distance matrix")
    sizes = _sizes(items)
    bar = _progress.bar(progress, n * (n - 1) // 2, "pairwise_distances", "pairs")
    build = _condensed if condensed else _square_matrix
    try:
        out = build(job, _layout(items, metric), sizes, dims, jobs, bar)
    finally:
        bar.close()
    _fail_on_nan(out, "pairwise_distances")
    return out


def _check_sums(job, items, others, what):
    """The bound of check_sums over every pair of the two collections."""
    longest_a = max((x.shape[0] for x in items), default=0)
    longest_b = max((x.shape[0] for x in others), default=0)
    if job.metric in _TRAIN_METRICS:
        span = inp.train_span(list(items) + list(others))
        if job.metric == "vp":
            bound = longest_a * job.delete + longest_b * job.insert
        else:
            bound = (longest_a + longest_b) * job.unmatched
        inp.check_sums(bound + job.shift * span * min(longest_a, longest_b), what)
    else:
        job.pattern.check_sums(list(items) + list(others), longest_a, longest_b, what)


def _dims(items, metric, other=None):
    if metric in _TRAIN_METRICS:
        return 1
    dims = {p.shape[1] for p in items} | ({p.shape[1] for p in other} if other else set())
    if len(dims) > 1:
        raise ValueError(f"the patterns disagree in their number of coordinates: {sorted(dims)}")
    return dims.pop() if dims else 1


def cross_distances(a, b, metric="vp", n_jobs=1, progress=False, *, rows=None, **settings):
    """The m x n block of distances from every item of collection a (first
    argument) to every item of collection b; arguments as for
    pairwise_distances. rows=(begin, end) computes only those rows of the
    block (a tile)."""
    metric = _metric_name(metric)
    units = inp.Units()
    items_a, _ = _items(a, "a", metric, units)
    dims = None if metric in _TRAIN_METRICS else (_dims(items_a, metric) if items_a else None)
    items_b, _ = _items(b, "b", metric, units, dims=dims)
    dims = _dims(items_a, metric, items_b)
    job = _MetricSettings(metric, settings, units, dims)
    jobs = _jobs(n_jobs)
    m, n = len(items_a), len(items_b)
    if rows is None:
        rows = (0, m)
    if not isinstance(rows, (tuple, list)) or len(rows) != 2:
        raise TypeError(f"rows must be a pair (begin, end), not {rows!r}")
    begin = inp.integer(rows[0], "rows[0]", 0, m)
    end = inp.integer(rows[1], "rows[1]", begin, m)
    _check_sums(job, items_a, items_b, "cross_distances")
    _check_memory((end - begin) * n, "the distance block")
    bar = _progress.bar(progress, (end - begin) * n, "cross_distances", "pairs")
    try:
        out = _block(job, _layout(items_a, metric), _sizes(items_a),
                     _layout(items_b, metric), _sizes(items_b), dims, jobs, bar,
                     (begin, end))
    finally:
        bar.close()
    _fail_on_nan(out, "cross_distances")
    return out
