"""Distance matrices of whole collections: pairwise_distances and cross_distances.

Every entry is the checked layer's distance of that pair in that order (the
row's item first), so the matrix is the same bit for bit whatever n_jobs.
The collection goes to the batch library (libpointproto_batch.so) once,
flat, and it computes the matrix on n_jobs of its own threads, reporting
its progress to a callback.
"""

import ctypes
import numbers
import os
from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np

from . import _batch
from . import _checked
from . import _inputs as inp
from . import _interrupt
from . import _memory
from . import _progress
from .distances import banded_check, column_major, mark_codes, spa_distance, spa_settings

_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)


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


def _marks_ptr(marks, keep):
    """The int32 marks of a collection, flat in the order of its values
    (marks: one array per item, or None for none), kept alive in keep."""
    if marks is None:
        return None
    flat = np.ascontiguousarray(np.concatenate(marks) if len(marks) else np.empty(0),
                                dtype=np.int32)
    keep.append(flat)
    return flat.ctypes.data_as(_pi)


def _struct(job, stops):
    """The pointproto_settings of a call: the job's settings, with the
    window end of every item the call holds when stops gives them (one
    array per collection of the call; None: the job's settings alone)."""
    if stops is None or any(s is None for s in stops):
        return job.values.struct()
    given = dict(job.values.given)
    given[_batch.SETTING_TIME_STOP] = tuple(float(v) for v in np.concatenate(stops))
    return _checked.Values(given).struct()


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
               names=None, source=None, marks=None, stops=None, square=False):
    """The condensed matrix of one collection, by pointproto_pairwise (into
    out, a contiguous float64 array of its size, when given); with marks
    (one int32 array per item), by pointproto_pairwiseMarked; stops: the
    window end of every item (None: the job's settings alone). square: the
    square matrices instead, into out (layers x n x n entries), by
    pointproto_pairwiseSquare, whose threads write both halves."""
    n = len(sizes)
    if out is None:
        out = np.empty(n * (n - 1) // 2)
    names = names or {_batch.ARG_X: "collection", _batch.ARG_Y: "collection"}
    if out.size == 0:  # still refused as a matrix of more items would be
        validate(job, flat, sizes, dims, what, names, source, marks, stops)
        return out
    coll, keep = _csr(flat, sizes, dims)
    held = []
    marks_ptr = _marks_ptr(marks, held)
    refusal, settings = _batch.Refusal(), _struct(job, None if stops is None else (stops,))
    lib = _batch.library()
    status, control = _interrupt.call(
        n_jobs, bar, lambda *a: (lib.pointproto_pairwiseSquare if square
                                 else lib.pointproto_pairwiseMarked)(
            a[0], a[1], marks_ptr, *a[2:], out.ctypes.data_as(_pd), out.size,
            ctypes.byref(refusal)),
        job.row.id, ctypes.byref(coll), ctypes.byref(settings))
    control.raise_failure()
    _checked.check(status, refusal, what, names, collections=tuple(names),
                   patterns=not job.row.trains, places=_places(source))
    del keep
    return out


def _block(job, flat_a, sizes_a, flat_b, sizes_b, dims, n_jobs, bar, rows=None,
           what="cross_distances", out=None, layers=1, marks=(None, None), stops=None):
    """Rows of the block between two collections, by pointproto_cross
    (layers > 1: one block per value of a list setting, shape (layers,
    rows, n); into out, a contiguous float64 array of that size, when
    given; marks: the int32 marks of every item of a and of b, or None;
    stops: the window ends of every item of a and of b, or None)."""
    m, n = len(sizes_a), len(sizes_b)
    begin_row, end_row = (0, m) if rows is None else rows
    if out is None:
        out = np.empty((layers, end_row - begin_row, n) if layers > 1 else
                       (end_row - begin_row, n))
    if out.size == 0:  # still refused as a block of more entries would be
        begin_row = end_row = 0
    ca, keep_a = _csr(flat_a, sizes_a, dims)
    cb, keep_b = _csr(flat_b, sizes_b, dims)
    held = []
    marks_a, marks_b = _marks_ptr(marks[0], held), _marks_ptr(marks[1], held)
    refusal, settings = _batch.Refusal(), _struct(job, stops)
    lib = _batch.library()
    status, control = _interrupt.call(
        n_jobs, bar, lambda *a: lib.pointproto_crossMarked(
            a[0], a[1], marks_a, a[2], marks_b, *a[3:],
            out.ctypes.data_as(_pd) if out.size else None, out.size, ctypes.byref(refusal)),
        job.row.id, ctypes.byref(ca), ctypes.byref(cb), begin_row, end_row,
        ctypes.byref(settings))
    control.raise_failure()
    _checked.check(status, refusal, what, {_batch.ARG_X: "a", _batch.ARG_Y: "b"},
                   collections=(_batch.ARG_X, _batch.ARG_Y), patterns=not job.row.trains)
    del keep_a, keep_b
    return out


def validate(job, flat, sizes, dims, what, names, source=None, marks=None, stops=None):
    """Has the library check a collection and the settings against each
    other as a matrix of them would (every value, the sums), computing
    nothing: a block of no rows (stops: the window end of every item)."""
    coll, keep = _csr(flat, sizes, dims)
    held = []
    marks_ptr = _marks_ptr(marks, held)
    refusal, settings = _batch.Refusal(), _struct(job, None if stops is None else (stops, stops))
    status = _batch.library().pointproto_crossMarked(
        job.row.id, ctypes.byref(coll), marks_ptr, ctypes.byref(coll), marks_ptr, 0, 0,
        ctypes.byref(settings), None, None, 0, ctypes.byref(refusal))
    _checked.check(status, refusal, what, names, collections=tuple(names),
                   patterns=not job.row.trains, places=_places(source))
    del keep


def _square_matrix(job, flat, sizes, dims, n_jobs, bar, what="pairwise_distances",
                   source=None, out=None, layers=1, marks=None, stops=None):
    """The square matrix of one collection, in one n x n array (layers x n
    x n for a list setting), both halves written by the library's threads."""
    n = len(sizes)
    square = np.empty((layers, n, n)) if out is None else out.reshape(layers, n, n)
    _condensed(job, flat, sizes, dims, n_jobs, bar, square.reshape(-1), what,
               source=source, marks=marks, stops=stops, square=True)
    return square if layers > 1 else square[0]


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


def _layers(row, settings):
    """The number of results per pair: the length of vp's shift_costs, or
    1 (0 when the settings give no list)."""
    costs = settings.get("shift_costs")
    if costs is None or not row.trains:
        return 0
    if settings.get("shift_cost") is not None:
        raise TypeError("give shift_cost or shift_costs, not both")
    banded_check(settings.get("banded", False), costs)
    if isinstance(costs, (str, bytes)):
        raise TypeError("shift_costs must be a sequence of numbers, not a string")
    return int(np.size(getattr(costs, "magnitude", costs)))


def _finite(item):
    return bool(np.all(np.isfinite(item)))


def _marks_word(row):
    """The keyword of the marks of a metric's items: units of spikes,
    marks of points."""
    return "units" if row.trains else "marks"


def _reads_marks(row):
    """Whether the metric reads marks: the metrics with a label cost or a
    mixing of units (the library ignores marks given to any other)."""
    return any(s in row.settings for s in (_batch.SETTING_LABEL_COST, _batch.SETTING_UNIT_MIXING))


def _labels_given(row, settings, pair):
    """The labels of the items' points popped from settings: (of X, of Y)
    (None: no marks). A train metric takes units=, a pattern metric marks=;
    with Y, a pair of them. multiunit needs them: units=None there means
    every item is a list (or dict) of trains, one per unit."""
    if not _reads_marks(row):
        return None
    word = _marks_word(row)
    other = "marks" if word == "units" else "units"
    if other in settings:
        raise TypeError(f"metric {row.name!r} takes {word}=, not {other}=")
    given = settings.pop(word, None)
    if given is None:
        return (None, None) if row.name == "multiunit" else None
    if pair:
        if not isinstance(given, (tuple, list)) or len(given) != 2:
            raise TypeError(f"{word}= with Y must be a pair ({word} of X, {word} of Y)")
        return tuple(given)
    return given, None


def _marked_items(collection, given, name, row, units, align, dims=None):
    """Items with the labels of their points: (items, Collection, labels),
    labels one array per item. given: one sequence of labels per item, the
    name of a neo array annotation every train has, or (trains only) None
    for items that are lists or dicts of trains, one per unit."""
    word = _marks_word(row)
    keys = None
    collection = inp.neo_items(collection)
    if isinstance(collection, Mapping):
        keys, collection = list(collection.keys()), list(collection.values())
    if collection is None or isinstance(collection, (str, bytes)) or \
            not hasattr(collection, "__iter__"):
        raise TypeError(f"{name} must be a sequence of "
                        f"{'spike trains' if row.trains else 'point patterns'}")
    values = list(collection)
    if given is None or isinstance(given, str):
        if not row.trains and given is None:
            raise TypeError(f"marks= must give the marks of {name}")
        per = [given] * len(values)
    else:
        if isinstance(given, Mapping):
            given = list(given.values())
        per = list(given)
        if len(per) != len(values):
            raise ValueError(f"{word}= gives the {word} of {len(per)} items but {name} has "
                             f"{len(values)}")
    items, labels = [], []
    if row.trains:
        for p, (item, of) in enumerate(zip(values, per)):
            where = f"{name}[{p}]"
            if of is None:
                if not isinstance(item, (list, tuple, Mapping)) or (
                        not isinstance(item, Mapping)
                        and any(isinstance(t, numbers.Number) for t in item)):
                    raise TypeError(f"{where} needs its units: give {word}= (the unit of every "
                                    "time), or every item as a list of trains, one per unit")
                parts = item.values() if isinstance(item, Mapping) else item
                keys_p = list(item.keys()) if isinstance(item, Mapping) else range(len(item))
                times = [inp._plain_times(inp.aligned(t, align, f"{where}[{k!r}]"),
                                          f"{where}[{k!r}]", units, False)[0]
                         for k, t in zip(keys_p, parts)]
                lab = np.repeat(np.array(list(keys_p), dtype=object), [len(t) for t in times])
                times = np.concatenate(times) if times else np.empty(0)
            else:
                if isinstance(of, str):
                    found = getattr(item, "array_annotations", {})
                    if of not in found:
                        raise ValueError(f"{word}={of!r} names no array annotation of {where} "
                                         f"(it has {sorted(found)})")
                    of = found[of]
                times = inp._plain_times(inp.aligned(item, align, where), where, units, False)[0]
                lab = np.asarray(of)
            if lab.shape != (times.shape[0],):
                raise ValueError(f"{word}[{p}] has {lab.size} entries but {where} has "
                                 f"{times.shape[0]} times")
            items.append(np.ascontiguousarray(times, dtype=np.float64))
            labels.append(lab)
    else:
        arrays = [inp._array(item, f"{name}[{p}]") for p, item in enumerate(values)]
        d = (inp.dims_of([(f"{name}[{p}]", a) for p, a in enumerate(arrays)]) if arrays else 1) \
            if dims is None else dims
        for p, (a, of) in enumerate(zip(arrays, per)):
            item = inp.pattern(a, f"{name}[{p}]", d, finite=False)
            lab = np.asarray(of)
            if lab.shape != (item.shape[0],):
                raise ValueError(f"{word}[{p}] has {lab.size} entries but {name}[{p}] has "
                                 f"{item.shape[0]} points")
            items.append(item)
            labels.append(lab)
    keys = list(range(len(items))) if keys is None else keys
    coll = inp.Collection(None, None, keys, None, items)
    return items, coll, labels


def _reads_window(row):
    """Whether the metric reads a window end per train (vanrossum)."""
    return getattr(_batch, "SETTING_TIME_STOP", None) in row.settings


def _ends_of(collection, count, name, units, align):
    """The window end of every train of a collection, in the call's unit:
    a neo.SpikeTrain's t_stop (less its t_start with align="start"), +inf
    for a train without one; None when no train has one."""
    collection = inp.neo_items(collection)
    if isinstance(collection, Mapping):
        collection = list(collection.values())
    if inp._is_frame(collection) or not hasattr(collection, "__iter__"):
        return None
    ends, found = np.full(count, np.inf), False
    for p, item in enumerate(collection):
        stop = getattr(item, "t_stop", None)
        if stop is None or p >= count:
            continue
        if align == "start":
            stop = stop - item.t_start
        ends[p] = float(units.times(stop, f"{name}[{p}].t_stop"))
        found = True
    return ends if found else None


def _given_ends(value, count, name, units):
    """time_stop given for one collection: one end for all (a number), or
    one per item."""
    value = units.times(value, name) if inp._is_quantity(value) else value
    ends = np.asarray(value, dtype=np.float64)
    if ends.ndim == 0:
        return np.full(count, float(ends))
    if ends.shape != (count,):
        raise ValueError(f"{name} gives {ends.size} window ends for {count} items; give one "
                         "number, or one per item")
    return ends


def _window_ends(row, settings, X, Y, count_x, count_y, units, align):
    """The window ends of the items of X and of Y for a metric that reads
    them (popping time_stop from settings): time_stop when given (one
    number for every item, one per item, or with Y a pair (of X, of Y));
    else the t_stop of neo trains; (None, None) for none (the whole line).
    A number for every item stays a setting of the job."""
    if not _reads_window(row):
        return None, None
    given = settings.pop("time_stop", None)
    name_x = "X" if Y is not None else "collection"
    if given is None:
        ends = (_ends_of(X, count_x, name_x, units, align),
                None if Y is None else _ends_of(Y, count_y, "Y", units, align))
    else:
        plain = units.times(given, "time_stop") if inp._is_quantity(given) else given
        if not isinstance(plain, (tuple, list)) and np.ndim(plain) == 0:
            settings["time_stop"] = float(plain)
            return None, None
        if Y is None:
            return _given_ends(given, count_x, "time_stop", units), None
        if not isinstance(given, (tuple, list)) or len(given) != 2:
            raise TypeError("time_stop= with Y must be one number or a pair (window ends of "
                            "X, of Y)")
        # A side given None: the t_stop of its neo trains.
        ends = tuple(_ends_of(c, count, name, units, align) if g is None else
                     _given_ends(g, count, f"time_stop[{k}]", units)
                     for k, (g, c, count, name) in enumerate(
                         zip(given, (X, Y), (count_x, count_y), (name_x, "Y"))))
    if Y is None or (ends[0] is None and ends[1] is None):
        return ends
    # One side without ends: its whole line.
    return tuple(np.full(count, np.inf) if e is None else e
                 for e, count in zip(ends, (count_x, count_y)))


class _Prepared:
    """One or two collections and a metric, converted once for any number
    of blocks (the chunked generator, the neighbour graphs)."""

    def __init__(self, X, Y, metric, settings, what, form=None, errors="raise"):
        if errors not in ("raise", "nan"):
            raise ValueError(f'errors must be "raise" or "nan", not {errors!r}')
        settings = dict(settings)
        self.spa = None
        row = _checked.metric(metric)
        if not row.has_matrices:
            raise ValueError(f"metric {row.name!r} has no distance matrices; compute its "
                             "distances pair by pair")
        if row.name == "optimal":
            normalize = settings.pop("normalize", None)
            self.spa = spa_settings(normalize, settings.pop("cutoff", None),
                                    settings.pop("order", None), settings)
            if self.spa is not None:
                settings.update(self.spa[2])
        units = inp.Units()
        self.row = row
        self.layers = _layers(row, settings)
        name_x = "X" if Y is not None else "collection"
        labels = _labels_given(row, settings, Y is not None)
        self.marks_x = self.marks_y = None
        if labels is not None:
            if any((form or {}).get(k) is not None for k in ("points", "labels", "columns")):
                raise ValueError(f"{_marks_word(row)}= takes a collection of items, not "
                                 "points= with labels=")
            self.items_x, self.coll_x, labels_x = _marked_items(
                X, labels[0], name_x, row, units, (form or {}).get("align"))
        else:
            self.items_x, self.coll_x = _items(X, name_x, row, units, **(form or {}))
        dims = None if row.trains else (_dims(self.items_x, row) if self.items_x else None)
        if Y is None:
            self.items_y, self.coll_y = None, None
            self.dims = _dims(self.items_x, row)
            if labels is not None:
                self.marks_x = mark_codes(*labels_x) if labels_x else []
        else:
            if labels is not None:
                self.items_y, self.coll_y, labels_y = _marked_items(
                    Y, labels[1], "Y", row, units, (form or {}).get("align"), dims)
                codes = mark_codes(*labels_x, *labels_y) if labels_x or labels_y else []
                self.marks_x, self.marks_y = codes[:len(labels_x)], codes[len(labels_x):]
            else:
                self.items_y, self.coll_y = _items(Y, "Y", row, units, dims=dims,
                                                   align=(form or {}).get("align"))
            self.dims = _dims(self.items_x, row, self.items_y)
        self.stops_x, self.stops_y = _window_ends(
            row, settings, X, Y, len(self.items_x),
            None if self.items_y is None else len(self.items_y), units,
            (form or {}).get("align"))
        self.job = _Job(row, _checked.convert(row, settings, units))
        self.bad_x = self.bad_y = []
        if errors == "nan":
            # An item with a value that is not finite is computed as an empty
            # one and its row and column are NaN afterwards.
            self.bad_x = [i for i, t in enumerate(self.items_x) if not _finite(t)]
            self.items_x = self._blank(self.items_x, self.bad_x)
            if self.marks_x is not None:
                self.marks_x = self._blank(self.marks_x, self.bad_x)
            if self.items_y is not None:
                self.bad_y = [i for i, t in enumerate(self.items_y) if not _finite(t)]
                self.items_y = self._blank(self.items_y, self.bad_y)
                if self.marks_y is not None:
                    self.marks_y = self._blank(self.marks_y, self.bad_y)
        self.flat_x, self.sizes_x = _layout(self.items_x, row), _sizes(self.items_x)
        if self.items_y is not None:
            self.flat_y, self.sizes_y = _layout(self.items_y, row), _sizes(self.items_y)
        else:
            self.flat_y, self.sizes_y = self.flat_x, self.sizes_x
            self.bad_y = self.bad_x
            self.marks_y = self.marks_x
            self.stops_y = self.stops_x

    def _blank(self, items, bad):
        items = list(items)
        for i in bad:
            items[i] = items[i][:0]
        return items

    @property
    def marks(self):
        """The int32 marks of the items of X and of Y (None: no marks)."""
        return self.marks_x, self.marks_y

    def marks_of(self, begin, end, side=0):
        """The marks of items begin .. end - 1 of X (side 0) or Y (side 1)."""
        marks = self.marks[side]
        return None if marks is None else marks[begin:end]

    @property
    def stops(self):
        """The window ends of the items of X and of Y (None: none)."""
        return self.stops_x, self.stops_y

    def stops_of(self, begin, end, side=0):
        """The window ends of items begin .. end - 1 of X (side 0) or Y."""
        stops = self.stops[side]
        return None if stops is None else stops[begin:end]

    @property
    def shape(self):
        return len(self.sizes_x), len(self.sizes_y)

    def block(self, begin, end, threads, bar=None, out=None):
        """Rows begin .. end - 1 against every item of Y (or of X), every
        post-processing applied."""
        bar = bar or _progress.bar(False, 0, "", "")
        got = _block(self.job, self.flat_x, self.sizes_x, self.flat_y, self.sizes_y, self.dims,
                     threads, bar, (begin, end), what="pairwise_distances", out=out,
                     layers=max(self.layers, 1), marks=self.marks, stops=self.stops)
        return self.finish(got, np.arange(begin, end), None)

    def finish(self, got, rows, columns):
        """Applies the spa normalisation and the NaN of errors="nan" to a
        block of the given rows (None: all) and columns (None: all)."""
        if self.spa is not None:
            n1 = self.sizes_x if rows is None else self.sizes_x[rows]
            n2 = self.sizes_y if columns is None else self.sizes_y[columns]
            got[...] = spa_distance(got, n1[:, None], n2[None, :], self.spa[0], self.spa[1])
        if self.bad_x or self.bad_y:
            bad_rows = np.isin(np.arange(self.shape[0]) if rows is None else rows, self.bad_x)
            bad_columns = np.isin(np.arange(self.shape[1]) if columns is None else columns,
                                  self.bad_y)
            got[..., bad_rows, :] = np.nan
            got[..., :, bad_columns] = np.nan
        return got


def _out(out, shape):
    """The caller's output array, checked: float64, C-contiguous, of the
    result's shape."""
    if out is None:
        return None
    if not isinstance(out, np.ndarray) or out.dtype != np.float64 or \
            not out.flags.c_contiguous or not out.flags.writeable:
        raise TypeError("out must be a writeable C-contiguous numpy array of float64")
    if out.shape != tuple(shape):
        raise ValueError(f"out has shape {out.shape}; the result has shape {tuple(shape)}")
    return out


def pairwise_distances(X=None, Y=None, metric="vp", n_jobs=None, progress=False,
                       condensed=False, *, out=None, as_frame=False, errors="raise",
                       points=None, labels=None, label_order=None, columns=None, dropna=False,
                       align=None, **settings):
    """The distance matrix of a collection of spike trains or point patterns,
    or the block between two collections.

    Entry (i, j) is the distance from item i of X (first argument) to item
    j of Y; without Y, from item i to item j of X, symmetric with a zero
    diagonal as scipy.spatial.distance.squareform makes it (for settings
    where the order matters, give Y=X for both orders). The arguments follow
    sklearn.metrics.pairwise_distances.

    Parameters
    ----------
    X : collection
        A list of trains (arrays, neo.SpikeTrain) or of n x d patterns, a
        dict label -> item, a DataFrame with a label column, a neo Segment
        or Block, or None with points= and labels=.
    Y : collection, optional
        A second collection: the len(X) x len(Y) block.
    metric : str
        A metric of the registry: "vp", "msu", "vanrossum" (trains),
        "stdist" (alias "pattern"), "optimal" (patterns).
    n_jobs : int, optional
        Threads as joblib counts them: None every core, -1 every core, -2
        all but one; the result is the same bit for bit whatever n_jobs.
    progress : bool
        Show a progress bar.
    condensed : bool
        Without Y: scipy's condensed form (pdist order), which
        scipy.cluster.hierarchy.linkage takes directly.
    out : numpy.ndarray, optional
        A float64 C-contiguous array of the result's shape to write into.
    as_frame : bool
        A pandas DataFrame indexed by the items' labels (the keys of a dict,
        the labels of a DataFrame, else positions).
    errors : {"raise", "nan"}
        "nan": an item with a value that is not finite gets NaN in its row
        and column and the rest is computed (scipy's propagation).
    points, labels, label_order, columns, dropna :
        The collection as points with labels (see the guide).
    align : {None, "start"}
        None (the default): times as they are (a neo.SpikeTrain's t_start is
        not subtracted); "start": every neo.SpikeTrain shifted by its
        t_start to start at 0 (trials cut with time_slice compare as
        trials).
    time_stop : float, sequence of float or pair, optional
        For "vanrossum": the end of every item's observation window, in the
        times' unit (as given, or aligned with align="start"): one number
        for every item, one per item of X, or with Y a pair (of X, of Y)
        of those (None in the pair: that side's default). A pair is
        compared up to the earlier of its two ends, later times ignored.
        None (the default): every neo.SpikeTrain's t_stop (t_stop - t_start
        with align="start"), the whole line for a train without one.
    **settings :
        The keywords of the metric's distance function (vp_distance...):
        shift_costs=[...] gives one matrix per value, shape (len(q), n, n),
        (len(q), n (n - 1) / 2) condensed or (len(q), m, n) with Y;
        normalize="spa", cutoff=, order= for "optimal"; banded=True for
        "vp": the banded edit distance of vp_distance (not bit-identical to
        the full one, within its bound; not with shift_costs).
    units=, marks= :
        The marks of the points, for the metrics that read them: units= for
        "multiunit" and "vanrossum" (one sequence of units per train, the
        name of an array annotation of every neo.SpikeTrain, or, with
        units= not given, every item a list or dict of trains, one per
        unit), marks= for "optimal" (one sequence per pattern); with Y, a
        pair (of X, of Y). Every entry equals multiunit_distance,
        vanrossum_distance or optimal_distance of that pair, to the bit.

    Returns
    -------
    numpy.ndarray or pandas.DataFrame

    Raises
    ------
    ValueError
        A value that is not finite (errors="raise"), a setting out of range,
        an unknown metric, a metric without matrices.
    TypeError
        A setting the metric does not read.
    MemoryError
        A matrix larger than the memory the process can have
        (pairwise_distances_chunked and the neighbour graphs need none).

    Examples
    --------
    >>> import pointproto as pp
    >>> trains = [[0.1, 0.5], [0.2], []]
    >>> pp.pairwise_distances(trains, shift_cost=2, condensed=True)
    array([1.2, 2. , 1. ])
    >>> pp.pairwise_distances(trains, [[0.1]], shift_cost=2)
    array([[1. ],
           [0.2],
           [1. ]])
    >>> pp.pairwise_distances(trains, shift_costs=[0, 2], condensed=True)
    array([[1. , 2. , 1. ],
           [1.2, 2. , 1. ]])
    """
    if "collection" in settings:  # the keyword of earlier releases
        if X is not None:
            raise TypeError("give X or collection=, not both")
        X = settings.pop("collection")
    if isinstance(Y, str):
        # pairwise_distances(X, "vp", 4, ...): the order of the arguments
        # before Y existed (metric, n_jobs, progress, condensed).
        if isinstance(metric, str):
            if metric != "vp":
                raise TypeError(f"the metric is given twice: {Y!r} and metric={metric!r}")
        else:
            metric, n_jobs, progress, condensed = None, metric, n_jobs, progress
        Y, metric = None, Y
    if errors == "nan" and (points is not None or labels is not None):
        raise ValueError('errors="nan" takes a collection of items, not points= with labels=')
    form = dict(points=points, labels=labels, label_order=label_order, columns=columns,
                dropna=dropna, align=align)
    prep = _Prepared(X, Y, metric, settings, "pairwise_distances", form, errors)
    threads = jobs(n_jobs)
    m, n = prep.shape
    layers = max(prep.layers, 1)
    lead = (layers,) if prep.layers else ()
    if as_frame and (prep.layers or condensed):
        raise ValueError("as_frame=True gives one square or cross matrix: not with "
                         "shift_costs or condensed=True")
    if Y is not None:
        if condensed:
            raise ValueError("condensed=True is the form of one collection's matrix, not of "
                             "a block between two")
        shape = lead + (m, n)
        out = _out(out, shape)
        _check_memory(layers * m * n, "the distance block")
        bar = _progress.bar(progress, m * n, "pairwise_distances", "pairs")
        try:
            result = _block(prep.job, prep.flat_x, prep.sizes_x, prep.flat_y, prep.sizes_y,
                            prep.dims, threads, bar, (0, m), "pairwise_distances", out=out,
                            layers=layers, marks=prep.marks, stops=prep.stops).reshape(shape)
        finally:
            bar.close()
        result = prep.finish(result, None, None)
    else:
        pairs = n * (n - 1) // 2
        shape = lead + ((pairs,) if condensed else (n, n))
        out = _out(out, shape)
        # The result is the whole of the peak: the square form is spread out
        # in the array the condensed one was computed into.
        _check_memory(layers * (pairs if condensed else n * n), "the distance matrix")
        bar = _progress.bar(progress, pairs, "pairwise_distances", "pairs")
        try:
            if condensed:
                buffer = np.empty(layers * pairs) if out is None else out.reshape(-1)
                _condensed(prep.job, prep.flat_x, prep.sizes_x, prep.dims, threads, bar,
                           buffer, source=prep.coll_x, marks=prep.marks_x, stops=prep.stops_x)
                result = buffer.reshape(shape)
            else:
                result = _square_matrix(prep.job, prep.flat_x, prep.sizes_x, prep.dims, threads,
                                        bar, source=prep.coll_x, out=out, layers=layers,
                                        marks=prep.marks_x, stops=prep.stops_x).reshape(shape)
        finally:
            bar.close()
        if condensed:
            if prep.spa is not None or prep.bad_x:
                i, j = np.triu_indices(n, 1)
                if prep.spa is not None:
                    result[...] = spa_distance(result, prep.sizes_x[i], prep.sizes_x[j],
                                               prep.spa[0], prep.spa[1])
                result[..., np.isin(i, prep.bad_x) | np.isin(j, prep.bad_x)] = np.nan
        else:
            result = prep.finish(result, None, None)
    if out is not None:
        result = out
    if as_frame:
        import pandas as pd
        rows = prep.coll_x.keys
        cols = rows if Y is None else prep.coll_y.keys
        return pd.DataFrame(result, index=rows, columns=cols)
    return result


def squareform(X, checks=True):
    """Condensed matrix <-> square matrix, as scipy.spatial.distance.squareform,
    and for stacks of them (one per shift cost): (L, n (n - 1) / 2) <->
    (L, n, n).

    Parameters
    ----------
    X : array_like
        A condensed matrix (1-D) or a stack of them (2-D, with condensed
        rows... given as 2-D only when not square), or a square matrix or a
        stack of square matrices (3-D).
    checks : bool
        For square input: refuse a matrix that is not symmetric with a zero
        diagonal (NaN entries allowed where symmetric).

    Returns
    -------
    numpy.ndarray

    Raises
    ------
    ValueError
        A length that is no n (n - 1) / 2, a square matrix that is not
        symmetric with a zero diagonal.

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.squareform([1.0, 2.0, 3.0])
    array([[0., 1., 2.],
           [1., 0., 3.],
           [2., 3., 0.]])
    >>> pp.squareform(pp.squareform([1.0, 2.0, 3.0]))
    array([1., 2., 3.])
    """
    X = np.asarray(X, dtype=np.float64)
    if X.ndim == 1 or (X.ndim == 2 and X.shape[0] != X.shape[1]):
        stack = X.reshape(-1, X.shape[-1]) if X.size or X.ndim == 2 else X.reshape(1, 0)
        size = stack.shape[-1]
        n = int(round((1 + np.sqrt(1 + 8 * size)) / 2)) if size else (1 if X.ndim == 1 else 1)
        if n * (n - 1) // 2 != size:
            raise ValueError(f"a condensed matrix has n (n - 1) / 2 entries, not {size}")
        out = np.zeros((stack.shape[0], n, n))
        i, j = np.triu_indices(n, 1)
        out[:, i, j] = stack
        out[:, j, i] = stack
        return out[0] if X.ndim == 1 else out
    if X.ndim not in (2, 3) or X.shape[-1] != X.shape[-2]:
        raise ValueError(f"X must be condensed (1-D) or square, not of shape {X.shape}")
    n = X.shape[-1]
    if checks:
        if not np.all(np.diagonal(X, axis1=-2, axis2=-1) == 0):
            raise ValueError("the diagonal of a distance matrix must be zero")
        T = np.swapaxes(X, -1, -2)
        if not np.all((X == T) | (np.isnan(X) & np.isnan(T))):
            raise ValueError("a distance matrix must be symmetric")
    i, j = np.triu_indices(n, 1)
    return X[..., i, j].copy()


def pairwise_distances_chunked(X, Y=None, reduce_func=None, metric="vp", n_jobs=None,
                               working_memory=None, **settings):
    """The distance matrix of X (or the block X against Y) in blocks of rows,
    as sklearn.metrics.pairwise_distances_chunked: no more than one block is
    held at a time, each computed on every core.

    Parameters
    ----------
    X, Y : collection
        As for pairwise_distances.
    reduce_func : callable, optional
        reduce_func(D_chunk, start) -> a reduced block (or a tuple of
        them), applied to every block of rows start .. start + len - 1.
    metric, n_jobs, **settings :
        As for pairwise_distances (with errors= too).
    working_memory : float, optional
        The most MiB a block may take (scikit-learn's setting by default,
        1024). At least one row per block.

    Yields
    ------
    numpy.ndarray or what reduce_func returns
        Blocks of len(Y) (or len(X)) columns; shift_costs give blocks of
        shape (len(q), rows, n).

    Raises
    ------
    As pairwise_distances.

    Examples
    --------
    >>> import numpy as np, pointproto as pp
    >>> trains = [[0.1, 0.5], [0.2], [], [0.3, 0.4]]
    >>> blocks = list(pp.pairwise_distances_chunked(trains, working_memory=64 / 2**20))
    >>> [b.shape for b in blocks]
    [(2, 4), (2, 4)]
    >>> bool(np.array_equal(np.vstack(blocks), pp.pairwise_distances(trains)))
    True
    """
    errors = settings.pop("errors", "raise")
    form = dict(align=settings.pop("align", None))
    prep = _Prepared(X, Y, metric, settings, "pairwise_distances_chunked", form, errors)
    threads = jobs(n_jobs)
    m, n = prep.shape
    rows = _chunk_rows(n * max(prep.layers, 1), working_memory)
    for begin in range(0, m, rows):
        end = min(begin + rows, m)
        if Y is None:
            block = _square_rows(prep, begin, end, threads)
        else:
            block = prep.block(begin, end, threads)
        yield block if reduce_func is None else reduce_func(block, begin)


def _square_rows(prep, begin, end, threads):
    """Rows begin .. end - 1 of a collection's square matrix exactly as
    pairwise_distances gives them (entry (i, j) is the distance from the
    earlier item to the later one), at the work of rows x n pairs: the rows
    against the items from begin on, and the items before begin against
    the rows (transposed)."""
    n = prep.shape[0]
    layers = max(prep.layers, 1)
    lead = (layers,) if prep.layers else ()
    out = np.empty(lead + (end - begin, n))
    bar = _progress.bar(False, 0, "", "")
    fx, sx = prep.flat_x, prep.sizes_x
    right = _block(prep.job, fx[begin:end], sx[begin:end], fx[begin:], sx[begin:], prep.dims,
                   threads, bar, None, "pairwise_distances", layers=layers,
                   marks=(prep.marks_of(begin, end), prep.marks_of(begin, n)),
                   stops=(prep.stops_of(begin, end), prep.stops_of(begin, n)))
    out[..., :, begin:] = right
    if begin:
        left = _block(prep.job, fx[:begin], sx[:begin], fx[begin:end], sx[begin:end],
                      prep.dims, threads, bar, None, "pairwise_distances", layers=layers,
                      marks=(prep.marks_of(0, begin), prep.marks_of(begin, end)),
                      stops=(prep.stops_of(0, begin), prep.stops_of(begin, end)))
        out[..., :, :begin] = np.swapaxes(left, -1, -2)
    # Within the rows' own columns: below the diagonal, the entry above it.
    for r in range(end - begin):
        out[..., r, begin + r] = 0.0
        out[..., r, begin:begin + r] = out[..., :r, begin + r]
    return prep.finish(out, np.arange(begin, end), None)


def _chunk_rows(columns, working_memory):
    if working_memory is None:
        try:
            from sklearn import get_config
            working_memory = get_config()["working_memory"]
        except ImportError:
            working_memory = 1024
    if not isinstance(working_memory, (int, float)) or not working_memory > 0:
        raise ValueError(f"working_memory must be a positive number of MiB, not "
                         f"{working_memory!r}")
    return max(1, int(working_memory * 2**20 // (8 * max(columns, 1))))


def _dims(items, row, other=None):
    if row.trains:
        return 1
    dims = {p.shape[1] for p in items} | ({p.shape[1] for p in other} if other else set())
    if len(dims) > 1:
        raise ValueError(f"the patterns disagree in their number of coordinates: {sorted(dims)}")
    return dims.pop() if dims else 1


def cross_distances(a, b, metric="vp", n_jobs=None, progress=False, *, rows=None, align=None,
                    **settings):
    """The block of distances from every item of one collection to every item of another.

    Parameters
    ----------
    a, b : sequence or mapping of array_like, or pandas.DataFrame
        The two collections (rows from `a`, columns from `b`).
    metric, n_jobs, progress, **settings
        As for `pairwise_distances`.
    rows : (int, int), optional
        Compute only rows ``begin`` to ``end - 1`` of the block (a tile).
    align : {None, "start"}
        None: times as they are; "start": every neo.SpikeTrain shifted by its
        ``t_start`` to start at 0.
    time_stop : float, or pair of float or sequence, optional
        For "vanrossum": the window ends, as for `pairwise_distances` with Y
        (by default every neo.SpikeTrain's ``t_stop``).

    Returns
    -------
    numpy.ndarray of float64
        The ``(m, n)`` block (or its rows), entry ``(i, j)`` the distance
        from ``a[i]`` (first argument) to ``b[j]``.

    Raises
    ------
    ValueError
        As for `pairwise_distances`, and rows outside the block.
    TypeError
        Input that is not numeric.

    See Also
    --------
    pairwise_distances

    Examples
    --------
    >>> import pointproto as pp
    >>> pp.cross_distances([[1.0], [1.5]], [[0.0, 10.0]], metric="vp")
    array([[2. ],
           [2.5]])
    """
    units = inp.Units()
    row = _checked.metric(metric)
    settings = dict(settings)
    labels = _labels_given(row, settings, True)
    marks = (None, None)
    if labels is None:
        items_a, _ = _items(a, "a", row, units, align=align)
        dims = None if row.trains else (_dims(items_a, row) if items_a else None)
        items_b, _ = _items(b, "b", row, units, dims=dims, align=align)
    else:
        items_a, _, labels_a = _marked_items(a, labels[0], "a", row, units, align)
        dims = None if row.trains else (_dims(items_a, row) if items_a else None)
        items_b, _, labels_b = _marked_items(b, labels[1], "b", row, units, align, dims)
        codes = mark_codes(*labels_a, *labels_b) if labels_a or labels_b else []
        marks = (codes[:len(labels_a)], codes[len(labels_a):])
    dims = _dims(items_a, row, items_b)
    stops = _window_ends(row, settings, a, b, len(items_a), len(items_b), units, align)
    job = _Job(row, _checked.convert(row, settings, units))
    layers = _layers(row, settings)
    threads = jobs(n_jobs)
    m, n = len(items_a), len(items_b)
    if rows is None:
        rows = (0, m)
    if not isinstance(rows, (tuple, list)) or len(rows) != 2:
        raise TypeError(f"rows must be a pair (begin, end), not {rows!r}")
    # The block is allocated from rows before the library sees them.
    begin = inp.integer(rows[0], "rows[0]", 0, m)
    end = inp.integer(rows[1], "rows[1]", begin, m)
    _check_memory(max(layers, 1) * (end - begin) * n, "the distance block")
    bar = _progress.bar(progress, (end - begin) * n, "cross_distances", "pairs")
    try:
        out = _block(job, _layout(items_a, row), _sizes(items_a),
                     _layout(items_b, row), _sizes(items_b), dims, threads, bar,
                     (begin, end), layers=max(layers, 1), marks=marks, stops=stops)
    finally:
        bar.close()
    if layers:
        out = out.reshape(layers, end - begin, n)
    return out
