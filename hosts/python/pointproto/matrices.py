"""Distance matrices of whole collections: pairwise_distances and cross_distances.

Every entry is the checked layer's distance of that pair in that order (the
row's item first), so the matrix is the same bit for bit whatever n_jobs.
The collection goes to the batch library (libpointproto_batch.so) once,
flat, and it computes the matrix on n_jobs of its own threads, reporting
its progress to a callback.
"""

import ctypes
import os
from dataclasses import dataclass

import numpy as np

from . import _batch
from . import _checked
from . import _inputs as inp
from . import _interrupt
from . import _memory
from . import _progress
from .distances import column_major

_pd = ctypes.POINTER(ctypes.c_double)


@dataclass(frozen=True)
class _Job:
    """A metric of the registry and its converted settings (plain data:
    the dask tasks carry it)."""
    row: _checked.Metric
    values: _checked.Values


def _job(metric, settings, units):
    row = _checked.metric(metric)
    return _Job(row, _checked.convert(row, settings, units))


def _items(collection, name, row, units, dims=None, **form):
    kind = "train" if row.trains else "pattern"
    coll = inp.collection(collection, name, kind, units=units, need_items=True, dims=dims,
                          finite=False, **form)
    return coll.items, coll


def _layout(items, row):
    """Each item as the library takes it: a train, or a pattern column-major."""
    if row.trains:
        return [np.ascontiguousarray(t, dtype=np.float64) for t in items]
    return [column_major(p) for p in items]


def _cores():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):  # pragma: no cover
        return os.cpu_count() or 1


def jobs(n_jobs):
    """The library's thread count of n_jobs as scikit-learn and joblib mean
    it: None is the library's default (every core), a positive number that
    many threads, -1 every core this process may use, -2 all but one, and
    so on (at least one)."""
    if n_jobs is None:
        return 0
    n = inp.integer(n_jobs, "n_jobs", -inp.INT32_MAX, inp.INT32_MAX)
    if n == 0:
        raise ValueError("n_jobs = 0 runs nothing; give None (every core), a positive number "
                         "of threads, or -1 (every core), -2 (all but one), ...")
    return n if n > 0 else max(_cores() + 1 + n, 1)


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


def _places(source):
    """Names a refused point of a collection given as points with labels by
    its place among those points."""
    if source is None or source.members is None:
        return None

    def places(refusal):
        if refusal.argument != _batch.ARG_X or refusal.item < 0 or refusal.point < 0:
            return None
        return source.place(int(refusal.item), int(refusal.point), int(refusal.coordinate))

    return places


def _condensed(job, flat, sizes, dims, n_jobs, bar, out=None, what="pairwise_distances",
               names=None, source=None):
    """The condensed matrix of one collection, by pointproto_pairwise (into
    out, a contiguous float64 array of its size, when given)."""
    n = len(sizes)
    if out is None:
        out = np.empty(n * (n - 1) // 2)
    names = names or {_batch.ARG_X: "collection", _batch.ARG_Y: "collection"}
    if out.size == 0:  # still refused as a matrix of more items would be
        validate(job, flat, sizes, dims, what, names, source)
        return out
    coll, keep = _csr(flat, sizes, dims)
    refusal, settings = _batch.Refusal(), job.values.struct()
    lib = _batch.library()
    status, control = _interrupt.call(
        n_jobs, bar, lambda *a: lib.pointproto_pairwise(*a, out.ctypes.data_as(_pd), out.size,
                                                        ctypes.byref(refusal)),
        job.row.id, ctypes.byref(coll), ctypes.byref(settings))
    control.raise_failure()
    _checked.check(status, refusal, what, names, collections=tuple(names),
                   patterns=not job.row.trains, places=_places(source))
    del keep
    return out


def _block(job, flat_a, sizes_a, flat_b, sizes_b, dims, n_jobs, bar, rows=None,
           what="cross_distances"):
    """Rows of the block between two collections, by pointproto_cross."""
    m, n = len(sizes_a), len(sizes_b)
    begin_row, end_row = (0, m) if rows is None else rows
    out = np.empty((end_row - begin_row, n))
    if out.size == 0:  # still refused as a block of more entries would be
        begin_row = end_row = 0
    ca, keep_a = _csr(flat_a, sizes_a, dims)
    cb, keep_b = _csr(flat_b, sizes_b, dims)
    refusal, settings = _batch.Refusal(), job.values.struct()
    lib = _batch.library()
    status, control = _interrupt.call(
        n_jobs, bar, lambda *a: lib.pointproto_cross(
            *a, out.ctypes.data_as(_pd) if out.size else None, out.size, ctypes.byref(refusal)),
        job.row.id, ctypes.byref(ca), ctypes.byref(cb), begin_row, end_row,
        ctypes.byref(settings))
    control.raise_failure()
    _checked.check(status, refusal, what, {_batch.ARG_X: "a", _batch.ARG_Y: "b"},
                   collections=(_batch.ARG_X, _batch.ARG_Y), patterns=not job.row.trains)
    del keep_a, keep_b
    return out


def validate(job, flat, sizes, dims, what, names, source=None):
    """Has the library check a collection and the settings against each
    other as a matrix of them would (every value, the sums), computing
    nothing: a block of no rows."""
    coll, keep = _csr(flat, sizes, dims)
    refusal, settings = _batch.Refusal(), job.values.struct()
    status = _batch.library().pointproto_cross(
        job.row.id, ctypes.byref(coll), ctypes.byref(coll), 0, 0, ctypes.byref(settings), None,
        None, 0, ctypes.byref(refusal))
    _checked.check(status, refusal, what, names, collections=tuple(names),
                   patterns=not job.row.trains, places=_places(source))
    del keep


def _square_matrix(job, flat, sizes, dims, n_jobs, bar, what="pairwise_distances",
                   source=None):
    """The square matrix of one collection, in one n x n array: the
    condensed matrix is computed into its first n (n - 1) / 2 entries and
    spread out in place."""
    n = len(sizes)
    square = np.empty((n, n))
    _condensed(job, flat, sizes, dims, n_jobs, bar, square.reshape(-1)[:n * (n - 1) // 2], what,
               source=source)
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


def pairwise_distances(collection=None, metric="vp", n_jobs=None, progress=False,
                       condensed=False, *, points=None, labels=None, label_order=None,
                       columns=None, dropna=False, **settings):
    """The distance matrix of a collection of spike trains (metric "vp" or
    "msu") or point patterns ("stdist", also called "pattern", or
    "optimal").

    settings are the keywords of vp_distance, msu_distance, pattern_distance
    or optimal_distance. Entry (i, j) with i < j is the distance from item i
    (first argument) to item j; the matrix is symmetric with a zero
    diagonal, as scipy.spatial.distance.squareform makes it (for settings
    where the order matters, cross_distances(c, c) gives both orders).
    condensed=True returns scipy's condensed form (pdist order), which
    scipy.cluster.hierarchy.linkage takes directly. n_jobs threads as
    joblib counts them (None: every core; -1 every core, -2 all but one)
    give the same result as one. progress=True shows a bar.
    """
    units = inp.Units()
    row = _checked.metric(metric)
    items, coll = _items(collection, "collection", row, units, points=points, labels=labels,
                         label_order=label_order, columns=columns, dropna=dropna)
    dims = _dims(items, row)
    job = _Job(row, _checked.convert(row, settings, units))
    threads = jobs(n_jobs)
    n = len(items)
    # The result is the whole of the peak: the square form is spread out in
    # the array the condensed one was computed into.
    _check_memory(n * (n - 1) // 2 if condensed else n * n, "the distance matrix")
    sizes = _sizes(items)
    bar = _progress.bar(progress, n * (n - 1) // 2, "pairwise_distances", "pairs")
    build = _condensed if condensed else _square_matrix
    try:
        out = build(job, _layout(items, row), sizes, dims, threads, bar, source=coll)
    finally:
        bar.close()
    return out


def _dims(items, row, other=None):
    if row.trains:
        return 1
    dims = {p.shape[1] for p in items} | ({p.shape[1] for p in other} if other else set())
    if len(dims) > 1:
        raise ValueError(f"the patterns disagree in their number of coordinates: {sorted(dims)}")
    return dims.pop() if dims else 1


def cross_distances(a, b, metric="vp", n_jobs=None, progress=False, *, rows=None, **settings):
    """The m x n block of distances from every item of collection a (first
    argument) to every item of collection b; arguments as for
    pairwise_distances. rows=(begin, end) computes only those rows of the
    block (a tile)."""
    units = inp.Units()
    row = _checked.metric(metric)
    items_a, _ = _items(a, "a", row, units)
    dims = None if row.trains else (_dims(items_a, row) if items_a else None)
    items_b, _ = _items(b, "b", row, units, dims=dims)
    dims = _dims(items_a, row, items_b)
    job = _Job(row, _checked.convert(row, settings, units))
    threads = jobs(n_jobs)
    m, n = len(items_a), len(items_b)
    if rows is None:
        rows = (0, m)
    if not isinstance(rows, (tuple, list)) or len(rows) != 2:
        raise TypeError(f"rows must be a pair (begin, end), not {rows!r}")
    # The block is allocated from rows before the library sees them.
    begin = inp.integer(rows[0], "rows[0]", 0, m)
    end = inp.integer(rows[1], "rows[1]", begin, m)
    _check_memory((end - begin) * n, "the distance block")
    bar = _progress.bar(progress, (end - begin) * n, "cross_distances", "pairs")
    try:
        out = _block(job, _layout(items_a, row), _sizes(items_a),
                     _layout(items_b, row), _sizes(items_b), dims, threads, bar,
                     (begin, end))
    finally:
        bar.close()
    return out
