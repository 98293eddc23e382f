"""Turning what users have into what the library takes.

The rules about values (finiteness, ranges, sums) are the checked layer's;
what is here is what only Python has: kinds of objects, shapes, units,
labels and collections. Shapes and sizes are checked before anything of
the input's size is allocated (a view of 2^31 elements is refused by its
shape alone). A refusal is a ValueError (bad value or shape) or TypeError
(wrong kind of object) naming the argument and the first bad index. The
finiteness check left here serves the plots, which draw without the
library.
"""

import numbers
import sys
from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np

# neo (whose SpikeTrain is a quantities array), quantities and pandas are
# optional and never imported here: an input of theirs can only exist once
# its module has been imported, so the module is looked up when needed.

INT32_MAX = 2**31 - 1


def _module(name):
    return sys.modules.get(name)


def _is_quantity(value):
    pq = _module("quantities")
    return pq is not None and isinstance(value, pq.Quantity)


def _is_frame(value):
    pd = _module("pandas")
    return pd is not None and isinstance(value, pd.DataFrame)


# --- scalars ---------------------------------------------------------------------

def integer(value, name, low=0, high=INT32_MAX):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    v = int(value)
    if not low <= v <= high:
        raise ValueError(f"{name} = {v} must lie between {low} and {high}")
    return v


def _rescale(value, unit, name):
    try:
        magnitude = np.asarray(value.rescale(unit).magnitude, dtype=np.float64)
        return float(magnitude) if magnitude.ndim == 0 else magnitude
    except ValueError as error:
        raise ValueError(f"{name} = {value} cannot be expressed in {unit}: {error}") from None


# --- units of time -----------------------------------------------------------------

class Units:
    """The one time unit of a call: that of the first train carrying units
    (a neo.SpikeTrain or a quantities array). Every other train with units is
    rescaled to it; plain numbers are taken to be in it."""

    def __init__(self):
        self.unit = None

    def times(self, value, name):
        if _is_quantity(value):
            if self.unit is None:
                self.unit = value.units
            try:
                return np.asarray(value.rescale(self.unit).magnitude)
            except ValueError as error:
                raise ValueError(f"{name} is in {value.dimensionality}, which is not a time "
                                 f"like {self.unit.dimensionality}: {error}") from None
        return value

    def per_time(self, value, name):
        """A value per unit of time as a plain number in the call's unit (a
        quantities value such as 20 / pq.s is converted; numbers are taken
        to be in it already)."""
        if _is_quantity(value):
            if self.unit is None:
                raise ValueError(f"{name} = {value} carries units but the trains do not; "
                                 "give the trains as neo.SpikeTrain or quantities arrays")
            return _rescale(value, 1 / self.unit, name)
        return value

    def duration(self, value, name):
        """A length of time as a plain number in the call's unit."""
        if _is_quantity(value):
            if self.unit is None:
                raise ValueError(f"{name} = {value} carries units but the trains do not; "
                                 "give the trains as neo.SpikeTrain or quantities arrays")
            return _rescale(value, self.unit, name)
        return value

    @staticmethod
    def plain(value, name):
        """A setting that has no unit: a quantities value must be
        dimensionless."""
        if _is_quantity(value):
            return _rescale(value, _module("quantities").dimensionless, name)
        return value


# --- arrays ----------------------------------------------------------------------

# Integers of more bits than a double's 53-bit significand keep only their
# leading bits; two different ones could become one time.
EXACT_INTEGER = 2**53


def _array(value, name):
    """A numeric numpy array of the input, refusing ragged and non-numeric
    input, masked arrays with masked values (their hidden values would be
    used) and integers a double cannot hold exactly. Arrays are taken as they
    are (no copy)."""
    if isinstance(value, np.ma.MaskedArray):
        if np.ma.getmaskarray(value).any():
            raise ValueError(f"{name} is a masked array with masked values; give "
                             f"{name}.compressed() to leave them out, or {name}.filled(v)")
        value = value.data
    if isinstance(value, np.ndarray):
        array = value
    else:
        try:
            array = np.asarray(value)
        except ValueError as error:
            raise ValueError(f"{name} is ragged or not numeric: {error}") from None
        except OverflowError:
            raise ValueError(f"{name} holds an integer too large for a double") from None
    if array.dtype == object:
        raise ValueError(f"{name} is ragged or holds objects that are not numbers "
                         "(or integers beyond 64 bits)")
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, not {array.dtype}")
    if array.dtype.kind in "iu" and array.dtype.itemsize == 8 and array.size:
        inexact = (array > EXACT_INTEGER) | (array < -EXACT_INTEGER) if array.dtype.kind == "i" \
            else array > np.uint64(EXACT_INTEGER)
        if inexact.any():
            index = np.unravel_index(int(np.flatnonzero(inexact.ravel())[0]), array.shape)
            where = ", ".join(str(int(i)) for i in index)
            raise ValueError(f"{name}[{where}] = {array[index]} is beyond 2^53, where a double "
                             "no longer holds every integer; convert the times yourself")
    return array


def _first_bad(array, name, what="is not finite"):
    bad = ~np.isfinite(array)
    if bad.any():
        index = np.unravel_index(int(np.flatnonzero(bad.ravel(order="C"))[0]), array.shape)
        where = ", ".join(str(int(i)) for i in index)
        raise ValueError(f"{name}[{where}] = {array[index]} {what}")


def _count(n, name, what):
    # The library refuses such counts too, but only once it is called: the
    # copy handed to it would be allocated first, from the shape alone.
    if n > INT32_MAX:
        raise ValueError(f"{name} has {n} {what}, more than the library's 32-bit counts "
                         f"allow ({INT32_MAX})")


def train(value, name, units, finite=True):
    """A spike train: a 1-D float64 array (checked finite unless finite is
    False: the checked layer checks it), sorted. Returns (times, order) with
    order the input position of every sorted time, or None when the input
    was already ascending."""
    times, _ = _plain_times(value, name, units, finite)
    if times.shape[0] > 1 and bool(np.any(times[1:] < times[:-1])):
        order = np.argsort(times, kind="stable")
        return times[order], order
    return times, None


def pattern(value, name, dims=None, finite=True):
    """A point pattern: a finite n x d float64 array (C order, point-major).
    A 1-D input is n points of one coordinate; an empty one takes `dims`."""
    array = _array(value, name)
    if array.ndim == 1:
        if array.shape[0] == 0 and dims is not None:
            array = array.reshape(0, dims)
        else:
            array = array.reshape(-1, 1)
    if array.ndim != 2:
        raise ValueError(f"{name} must be an n x d array of points, not of shape {array.shape}")
    _count(array.shape[0], name, "points")
    _count(array.shape[1], name, "coordinates")
    points = np.ascontiguousarray(array, dtype=np.float64)
    if finite:
        _first_bad(points, name)
    return points


def dims_of(patterns, *settings):
    """The number of coordinates of patterns that agree on it (an empty 1-D
    input fits any); without points, the length of the first sequence
    setting, else 1."""
    dims = None
    for name, array in patterns:
        empty_vector = array.ndim == 1 and array.shape[0] == 0
        if empty_vector:
            continue
        if array.ndim > 2:
            raise ValueError(f"{name} must be an n x d array of points, not of shape {array.shape}")
        d = array.shape[1] if array.ndim == 2 else 1
        if dims is None:
            dims = (d, name)
        elif d != dims[0]:
            raise ValueError(f"{name} has {d} coordinates but {dims[1]} has {dims[0]}")
    if dims is not None:
        return dims[0]
    for s in settings:
        if s is not None and not isinstance(s, (numbers.Number, np.generic)):
            return len(s)
    return 1


# --- collections -------------------------------------------------------------------

@dataclass
class Collection:
    """A labelled collection as the library takes it.

    points  all points in the order given: times (1-D) or an n x d array.
    codes   the 1-based pattern number of every point.
    keys    the label of every pattern, in pattern order.
    starts  for items given one by one, the position of each item's first
            point in `points` (and the total at the end); None for points
            with labels.
    items   the items themselves (for distance matrices): sorted trains or
            n x d patterns.
    kept    the positions, among the points given, of those kept when
            dropna=True left out points without a label; None: all.
    given   the number of points given.
    points_name  the caller's name of the points given with labels.
    members for items built from points with labels, the positions (among
            the points kept) of every item's points.
    """
    points: np.ndarray
    codes: np.ndarray
    keys: list
    starts: object
    items: list
    kept: object = None
    given: int = 0
    points_name: str = "points"
    members: object = None

    def place(self, item, point, coordinate=-1):
        """The caller's name of point `point` of item `item` (as the items
        list them) of a collection given as points with labels, or None
        for one given as items."""
        if self.members is None:
            return None
        j = int(self.members[item][point])
        if self.kept is not None:
            j = int(self.kept[j])
        return f"{self.points_name}[{j}" + (f", {coordinate}]" if coordinate >= 0 else "]")

    def per_point(self, values, fill):
        """A per-point result (of the points kept) for every point given,
        `fill` at those left out."""
        if self.kept is None:
            return values
        out = np.full(self.given, fill, dtype=values.dtype)
        out[self.kept] = values
        return out


def _missing(key):
    """Whether a label is a missing value: None, NaN, or pandas' NA or NaT."""
    if key is None:
        return True
    if isinstance(key, (float, np.floating)):
        return key != key
    pd = _module("pandas")
    return pd is not None and (key is pd.NA or key is pd.NaT)


def _label_kind(key):
    """The kind of a label among those that compare equal across types:
    True == 1 == 1.0 == 1 + 0j would otherwise make one pattern."""
    if isinstance(key, (bool, np.bool_)):
        return "bool"
    if isinstance(key, numbers.Integral):
        return "integer"
    if isinstance(key, numbers.Real):
        return "real"
    if isinstance(key, numbers.Number):
        return "complex"
    return None


def _label_codes(labels, n, label_order, dropna=False):
    """The 1-based pattern code of every point, the labels in pattern order,
    and the positions of the points kept (None: all of them).

    A missing label (None, NaN, pandas' NA) is refused, or its point left
    out with dropna=True. Two labels that are equal but of different kinds
    (1, True and 1.0) are refused rather than merged into one pattern."""
    if isinstance(labels, np.ndarray) and labels.ndim != 1:
        raise ValueError(f"labels must be 1-D, not of shape {labels.shape}")
    labels = list(labels)
    if len(labels) != n:
        raise ValueError(f"labels has {len(labels)} entries but points has {n}")
    index, first = {}, {}

    def kind_agrees(key, where):
        stored = first[key]
        if _label_kind(stored[0]) != _label_kind(key):
            raise ValueError(f"{where} = {key!r} equals {stored[1]} = {stored[0]!r} but is of "
                             "another kind; labels of mixed kinds (1, True, 1.0) would make "
                             "one pattern: give labels of one kind")

    if label_order is not None:
        for k, key in enumerate(label_order):
            try:
                if key in index:
                    raise ValueError(f"label_order[{k}] = {key!r} appears twice")
            except TypeError:
                raise TypeError(f"label_order[{k}] is not hashable: {type(key).__name__}") from None
            if _missing(key):
                raise ValueError(f"label_order[{k}] = {key!r} is a missing value")
            index[key] = len(index) + 1
            first[key] = (key, f"label_order[{k}]")
    codes = np.empty(n, dtype=np.int32)
    dropped = []
    for i, key in enumerate(labels):
        if _missing(key):
            if not dropna:
                raise ValueError(f"labels[{i}] = {key!r} is a missing value; give dropna=True "
                                 "to leave out the points without a label")
            dropped.append(i)
            codes[i] = 0
            continue
        try:
            code = index.get(key)
        except TypeError:
            raise TypeError(f"labels[{i}] is not hashable: {type(key).__name__}") from None
        if code is None:
            if label_order is not None:
                raise ValueError(f"labels[{i}] = {key!r} is not in label_order")
            code = index[key] = len(index) + 1
            first[key] = (key, f"labels[{i}]")
        elif type(first[key][0]) is not type(key):
            kind_agrees(key, f"labels[{i}]")
        codes[i] = code
    if not dropped:
        return codes, list(index), None
    kept = np.ones(n, dtype=bool)
    kept[dropped] = False
    kept = np.flatnonzero(kept)
    return codes[kept], list(index), kept


def _frame_parts(frame, labels, columns, name):
    label_column = "label" if labels is None else labels
    if not isinstance(label_column, str) or label_column not in frame.columns:
        raise ValueError(f"{name} is a DataFrame: labels= must name one of its columns "
                         f"{list(frame.columns)} (default 'label'), not {label_column!r}")
    if columns is None:
        columns = [c for c in frame.columns if c != label_column]
    else:
        columns = [columns] if isinstance(columns, str) else list(columns)
        missing = [c for c in columns if c not in frame.columns]
        if missing:
            raise ValueError(f"columns {missing} are not columns of {name}")
    if not columns:
        raise ValueError(f"{name} has no value column beside the label column {label_column!r}")
    return frame[columns].to_numpy(), frame[label_column].to_numpy()


def neo_items(items):
    """The spike trains of a neo Segment (in its order) or Block (segment
    after segment); anything else as it is."""
    kind = type(items)
    if not kind.__module__.startswith("neo"):
        return items
    if kind.__name__ == "Block":
        return [t for segment in items.segments for t in segment.spiketrains]
    if kind.__name__ == "Segment":
        return list(items.spiketrains)
    return items


ALIGNS = (None, "start")


def aligned(value, align, name):
    """A train as given (align None), or shifted to start at 0
    (align="start": a neo.SpikeTrain's t_start is subtracted; a train
    without t_start is taken to start at 0 already)."""
    if align not in ALIGNS:
        raise ValueError(f'align must be None or "start", not {align!r}')
    if align is None or not hasattr(value, "t_start"):
        return value
    return value - value.t_start


def collection(items, name, kind, *, points=None, labels=None, label_order=None, columns=None,
               units=None, need_items=False, dims=None, dropna=False, finite=True, align=None):
    """A collection of spike trains (kind "train") or point patterns (kind
    "pattern"): a sequence of items, a mapping from label to item, a
    DataFrame with a label column, or points= with labels=. Patterns are
    numbered in order of first appearance of their label (or in
    label_order)."""
    units = units or Units()
    points_name = "points"
    if align not in ALIGNS:
        raise ValueError(f'align must be None or "start", not {align!r}')
    items = neo_items(items)
    if _is_frame(items):
        values, labels = _frame_parts(items, labels, columns, name)
        if kind == "train":
            if values.shape[1] != 1:
                raise ValueError(f"{name}: a DataFrame of spike trains needs one time column, "
                                 f"not {values.shape[1]}; name it with columns=")
            values = values[:, 0]
        points, items, points_name = values, None, f"{name} values"
    keys = None
    if isinstance(items, Mapping):  # label -> item
        keys, items = list(items.keys()), list(items.values())
    if items is not None:
        if points is not None or labels is not None:
            raise ValueError(f"give either {name} or points= with labels=, not both")
        if isinstance(items, (str, bytes)) or not hasattr(items, "__iter__"):
            raise TypeError(f"{name} must be a sequence of "
                            f"{'spike trains' if kind == 'train' else 'point patterns'}")
        if _is_quantity(items) and kind == "train" and getattr(items, "ndim", 1) == 1:
            raise TypeError(f"{name} is one spike train; a collection is a list of them")
        converted = []
        for p, item in enumerate(items):
            if kind == "train":
                item = aligned(item, align, f"{name}[{p}]")
                if finite:
                    converted.append(train(item, f"{name}[{p}]", units))
                else:  # the checked layer sorts, and names a bad time by its place
                    converted.append(_plain_times(item, f"{name}[{p}]", units, False))
            else:
                converted.append(item)
        if kind == "pattern":
            arrays = [_array(item, f"{name}[{p}]") for p, item in enumerate(converted)]
            d = dims_of([(f"{name}[{p}]", a) for p, a in enumerate(arrays)]) if dims is None else dims
            converted = [pattern(a, f"{name}[{p}]", d, finite) for p, a in enumerate(arrays)]
            for p, a in enumerate(converted):
                if a.shape[1] != d:
                    raise ValueError(f"{name}[{p}] has {a.shape[1]} coordinates, expected {d}")
        sizes = [len(c[0]) if kind == "train" else c.shape[0] for c in converted]
        total = sum(sizes)
        _count(total, name, "points in all")
        starts = np.concatenate([[0], np.cumsum(sizes, dtype=np.int64)]).astype(np.int64)
        codes = np.repeat(np.arange(1, len(sizes) + 1, dtype=np.int32), sizes)
        if kind == "train":
            # The points in the order given (the library sorts each train itself).
            flat = [t if o is None else _unsort(t, o) for t, o in converted]
            allpoints = np.concatenate(flat) if flat else np.empty(0)
            itemlist = [t for t, _ in converted]
        else:
            d = converted[0].shape[1] if converted else (dims or 1)
            allpoints = np.concatenate(converted) if converted else np.empty((0, d))
            itemlist = converted
        keys = list(range(len(sizes))) if keys is None else keys
        return Collection(allpoints, codes, keys, starts, itemlist)
    if points is None or labels is None:
        raise ValueError(f"a collection needs {name}, or both points= and labels=")
    if kind == "train":
        points = _array(units.times(points, points_name), points_name)
    else:
        points = _array(points, points_name)
    # The labels before the values: the points left out by dropna=True are
    # not checked.
    count = points.shape[0] if points.ndim else 1
    _count(count, points_name, "times" if kind == "train" else "points")
    codes, keys, kept = _label_codes(labels, count, label_order, dropna)
    if kept is not None:
        points = points[kept]
    if kind == "train":
        values, _ = _plain_times(points, points_name, units, finite)
    else:
        values = pattern(points, points_name, dims, finite)
    itemlist = members = None
    if need_items:
        itemlist, members = [], []
        order = np.argsort(codes, kind="stable")
        bounds = np.searchsorted(codes[order], np.arange(1, len(keys) + 2))
        for p in range(len(keys)):
            members.append(order[bounds[p]:bounds[p + 1]])
            item = values[members[-1]]
            itemlist.append(np.sort(item, kind="stable") if kind == "train" and finite else item)
    return Collection(values, codes, keys, None, itemlist, kept, len(labels), points_name,
                      members)


def _unsort(times, order):
    out = np.empty_like(times)
    out[order] = times
    return out


def _plain_times(value, name, units, finite=True):
    """Times in the order given (no sorting), checked like a train."""
    array = _array(units.times(value, name), name)
    if array.ndim != 1:
        raise ValueError(f"{name} must be a 1-D array of times, not of shape {array.shape}")
    _count(array.shape[0], name, "times")
    times = np.ascontiguousarray(array, dtype=np.float64)
    if finite:
        _first_bad(times, name)
    return times, None
