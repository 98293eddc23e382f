"""Python wrapper of libpointproto (standard library only: ctypes).

The library's routines take every argument by reference: pointers to 32-bit
ints and 64-bit doubles, with patterns laid out column-major. The functions
here take plain Python sequences instead, build that argument list, size
every output buffer as include/pointproto.h requires, call the routine and
return a small named tuple.

    import pointproto
    r = pointproto.stdist([(0,), (4,)], [(3,), (8,)], insertCost=5, deleteCost=5)
    r.dist, r.match1          # 9.0, [1, 0]

Shapes of the inputs:

- a point is a sequence of nDims numbers; a bare number is a point with one
  coordinate;
- a pattern is a list of points; a spike train is a list of times;
- a collection is a list of patterns (or trains), or, with the keywords
  ``points`` and ``labels``, one list of points (times) with the 1-based
  pattern number of each. A point whose label lies outside 1 ... nPatterns
  belongs to no pattern.
- a per-coordinate setting (dimWeights, dimKinds, latticeSizes, ...) is
  either one number for every coordinate or a sequence of nDims numbers.

Matching vectors hold the 0-based index of the partner or -1. Results are
passed through as the library writes them: when a routine cannot get its
working memory the result carries its failure values (NaN distance or
objective, -1 matchings, an empty prototype); nothing is raised for it.
Only what protects memory is checked here (lengths that agree with the
counts passed, values that fit 32-bit ints); the library checks nothing.
"""

import ctypes
import numbers
import operator
import os
from collections import namedtuple
from pathlib import Path

__all__ = [
    "load", "stdist", "vpAlg", "msuDist", "vpProto", "msuProto", "kernProto", "margPT",
    "Distance", "TrainDistance", "TrainPrototype", "PatternPrototype",
]

# dist and the two matching vectors of stdist and vpAlg.
Distance = namedtuple("Distance", "dist match1 match2")
# The distance of msuDist (it finds no matching).
TrainDistance = namedtuple("TrainDistance", "dist")
# vpProto, msuProto: the prototype times in order of addition.
TrainPrototype = namedtuple("TrainPrototype", "proto objective")
# kernProto, margPT: the prototype as a list of point tuples and the matching
# of every collection point (in collection order) against it.
PatternPrototype = namedtuple("PatternPrototype", "proto objective protoMatch")

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1

_d = ctypes.c_double
_i = ctypes.c_int32
_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)

# Argument types of the wrapped routines, in the order of the header.
_SIGNATURES = {
    "stdist": [_pd, _pd, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pi, _pi, _pd, _pi, _pi, _pd, _pi],
    "vpAlg": [_pd, _pd, _pi, _pi, _pd, _pd, _pd, _pi, _pi, _pd],
    "msuDist": [_pi, _pi, _pd, _pd, _pd, _pd, _pd],
    "vpProto": [_pd, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pd, _pi, _pd, _pd, _pd],
    "msuProto": [_pd, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pd, _pi, _pd, _pd, _pd],
    "kernProto": [_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pd, _pd, _pi, _pd, _pi,
                  _pi, _pd],
    "margPT": [_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pi, _pd, _pd, _pi, _pd, _pd,
               _pd, _pi, _pi, _pd, ctypes.c_void_p, _pi],
}

_library = None


def _default_path():
    env = os.environ.get("POINTPROTO_LIBRARY")
    if env:
        return env
    root = Path(__file__).resolve().parents[2]
    return str(root / "build" / "release" / "lib" / "libpointproto.so")


def load(path=None):
    """Loads libpointproto.so and makes it the library the wrappers call.

    The path is, in this order: the argument, the environment variable
    POINTPROTO_LIBRARY, build/release/lib/libpointproto.so under the
    repository root. Returns the ctypes library object, with argtypes and
    restype set for the wrapped routines. Raises OSError when it cannot be
    loaded.
    """
    global _library
    lib = ctypes.CDLL(path if path is not None else _default_path())
    for name, argtypes in _SIGNATURES.items():
        routine = getattr(lib, name)
        routine.argtypes = argtypes
        routine.restype = None
    _library = lib
    return lib


def _lib():
    return _library if _library is not None else load()


# --- argument building ------------------------------------------------------

def _int32(value, name):
    v = operator.index(value)
    if not _INT32_MIN <= v <= _INT32_MAX:
        raise OverflowError(f"{name} = {v} does not fit a 32-bit int")
    return v


def _count(n, name):
    return _int32(n, name)


def _ref_d(value):
    return ctypes.byref(_d(float(value)))


def _ref_i(value, name):
    return ctypes.byref(_i(_int32(value, name)))


def _doubles(values):
    values = [float(v) for v in values]
    return (_d * max(len(values), 1))(*values)


def _ints(values, name):
    values = [_int32(v, name) for v in values]
    return (_i * max(len(values), 1))(*values)


def _out_doubles(n):
    return (_d * max(n, 1))()


def _out_ints(n):
    return (_i * max(n, 1))()


def _coords(point):
    if isinstance(point, numbers.Real):
        return (float(point),)
    return tuple(float(c) for c in point)


def _dims_of(points, *settings):
    """nDims: that of the first point; without points, the length of the first
    per-coordinate setting given as a sequence; else 1."""
    for p in points:
        return len(p)
    for s in settings:
        if s is not None and not isinstance(s, numbers.Real):
            return len(s)
    return 1


def _check_dims(points, nDims, what):
    for i, p in enumerate(points):
        if len(p) != nDims:
            raise ValueError(f"{what}: point {i} has {len(p)} coordinates, expected {nDims}")


def _column_major(points, nDims):
    n = len(points)
    flat = [0.0] * (n * nDims)
    for i, p in enumerate(points):
        for k in range(nDims):
            flat[i + k * n] = p[k]
    return _doubles(flat)


def _per_dim(value, nDims, name):
    if isinstance(value, numbers.Real):
        return [value] * nDims
    values = list(value)
    if len(values) != nDims:
        raise ValueError(f"{name} has {len(values)} entries, expected nDims = {nDims}")
    return values


def _collection(patterns, points, labels, nPatterns, coords):
    """Flat point list, labels and nPatterns of a collection given either as a
    list of patterns or as points with labels. coords turns one entry into a
    stored value (a coordinate tuple, or a float for trains)."""
    if patterns is not None:
        if points is not None or labels is not None:
            raise ValueError("give either a list of patterns or points with labels, not both")
        flat, flatLabels = [], []
        for p, pattern in enumerate(patterns):
            for x in pattern:
                flat.append(coords(x))
                flatLabels.append(p + 1)
        count = len(patterns)
        if nPatterns is not None and _int32(nPatterns, "nPatterns") != count:
            raise ValueError(f"nPatterns = {nPatterns} but {count} patterns were given")
        return flat, flatLabels, count
    if points is None or labels is None:
        raise ValueError("a collection needs a list of patterns, or both points and labels")
    flat = [coords(x) for x in points]
    flatLabels = [_int32(v, "labels") for v in labels]
    if len(flatLabels) != len(flat):
        raise ValueError(f"{len(flatLabels)} labels for {len(flat)} points")
    if nPatterns is None:
        nPatterns = max(flatLabels, default=0)
    return flat, flatLabels, _int32(max(nPatterns, 0), "nPatterns")


def _pattern_weights(patternWeights, nPatterns):
    if patternWeights is None:
        return [1.0] * nPatterns
    weights = [float(w) for w in patternWeights]
    if len(weights) != nPatterns:
        raise ValueError(f"patternWeights has {len(weights)} entries, expected nPatterns = {nPatterns}")
    return weights


def _largest_pattern(labels, nPatterns):
    sizes = [0] * nPatterns
    for label in labels:
        if 1 <= label <= nPatterns:
            sizes[label - 1] += 1
    return max(sizes, default=0)


# --- distances ----------------------------------------------------------------

def stdist(pattern1, pattern2, *, dimWeights=1.0, insertCost=1.0, deleteCost=1.0, tolerance=0.0,
           searchDepth=0, dimKinds=1, power=1.0, greedyOnly=1):
    """Distance between two patterns and the matching that gives it.

    insertCost prices an unmatched point of pattern2, deleteCost one of
    pattern1. With searchDepth 0 and greedyOnly 1 (the defaults) the
    matching is the pure greedy one; greedyOnly 0 adds the exchange step,
    searchDepth > 0 the path search. Returns Distance(dist, match1, match2).
    """
    p1 = [_coords(p) for p in pattern1]
    p2 = [_coords(p) for p in pattern2]
    nDims = _dims_of(p1 + p2, dimWeights, dimKinds)
    _check_dims(p1, nDims, "pattern1")
    _check_dims(p2, nDims, "pattern2")
    n1, n2 = _count(len(p1), "n1"), _count(len(p2), "n2")
    match1, match2, dist = _out_ints(n1), _out_ints(n2), _d()
    reserved = _i(0)  # not read by the routine
    _lib().stdist(_column_major(p1, nDims), _column_major(p2, nDims), _ref_i(n1, "n1"),
                  _ref_i(n2, "n2"), _ref_i(nDims, "nDims"),
                  _doubles(_per_dim(dimWeights, nDims, "dimWeights")), _ref_d(insertCost),
                  _ref_d(deleteCost), _ref_d(tolerance), match1, match2,
                  _ref_i(searchDepth, "searchDepth"), ctypes.byref(dist), ctypes.byref(reserved),
                  _ints(_per_dim(dimKinds, nDims, "dimKinds"), "dimKinds"), _ref_d(power),
                  _ref_i(greedyOnly, "greedyOnly"))
    return Distance(dist.value, list(match1[:n1]), list(match2[:n2]))


def vpAlg(train1, train2, *, shiftCost=1.0, insertCost=1.0, deleteCost=1.0):
    """Edit distance between two spike trains with one optimal alignment.

    The trains are aligned in the order given. insertCost prices an
    unmatched time of train2, deleteCost one of train1. Returns
    Distance(dist, match1, match2).
    """
    t1 = [float(t) for t in train1]
    t2 = [float(t) for t in train2]
    n1, n2 = _count(len(t1), "n1"), _count(len(t2), "n2")
    match1, match2, dist = _out_ints(n1), _out_ints(n2), _d()
    _lib().vpAlg(_doubles(t1), _doubles(t2), _ref_i(n1, "n1"), _ref_i(n2, "n2"), _ref_d(shiftCost),
                 _ref_d(insertCost), _ref_d(deleteCost), match1, match2, ctypes.byref(dist))
    return Distance(dist.value, list(match1[:n1]), list(match2[:n2]))


def msuDist(train1, train2, *, unmatchedCost=1.0, shiftCost=1.0):
    """Nearest-neighbour matching distance between two ascending spike trains
    (every unmatched time costs unmatchedCost). Returns TrainDistance(dist)."""
    t1 = [float(t) for t in train1]
    t2 = [float(t) for t in train2]
    n1, n2 = _count(len(t1), "n1"), _count(len(t2), "n2")
    dist = _d()
    _lib().msuDist(_ref_i(n1, "n1"), _ref_i(n2, "n2"), _doubles(t1), _doubles(t2),
                   _ref_d(unmatchedCost), _ref_d(shiftCost), ctypes.byref(dist))
    return TrainDistance(dist.value)


# --- prototypes ---------------------------------------------------------------

def _train_proto(name, trains, points, labels, nPatterns, patternWeights, maxProto, shiftCost,
                 insertCost, deleteCost, tolerance, candGap):
    times, flatLabels, nPatterns = _collection(trains, points, labels, nPatterns, float)
    weights = _pattern_weights(patternWeights, nPatterns)
    if maxProto is None:
        maxProto = _largest_pattern(flatLabels, nPatterns)
    maxProto = _int32(maxProto, "maxProto")
    nPoints = _count(len(times), "nPoints")
    proto, nProto, objective = _out_doubles(max(maxProto, 0)), _i(0), _d()
    getattr(_lib(), name)(_doubles(times), _ref_i(nPoints, "nPoints"), _ints(flatLabels, "labels"),
                          _ref_i(nPatterns, "nPatterns"), _ref_i(maxProto, "maxProto"),
                          _ref_d(shiftCost), _ref_d(insertCost), _ref_d(deleteCost),
                          _doubles(weights), proto, ctypes.byref(nProto), ctypes.byref(objective),
                          _ref_d(tolerance), _ref_d(candGap))
    return TrainPrototype(list(proto[:max(nProto.value, 0)]), objective.value)


def vpProto(trains=None, *, points=None, labels=None, nPatterns=None, patternWeights=None,
            maxProto=None, shiftCost=1.0, insertCost=1.0, deleteCost=1.0, tolerance=0.0,
            candGap=0.0):
    """Greedy prototype spike train of a collection under the distance of vpAlg
    (the prototype is the first train). maxProto defaults to the length of the
    longest train. Returns TrainPrototype(proto, objective), proto in order of
    addition."""
    return _train_proto("vpProto", trains, points, labels, nPatterns, patternWeights, maxProto,
                        shiftCost, insertCost, deleteCost, tolerance, candGap)


def msuProto(trains=None, *, points=None, labels=None, nPatterns=None, patternWeights=None,
             maxProto=None, shiftCost=1.0, insertCost=1.0, deleteCost=1.0, tolerance=0.0,
             candGap=0.0):
    """Greedy prototype spike train under the distance of msuDist, every
    unmatched time priced with insertCost (deleteCost enters only empty
    trains and the start value of a step). Arguments and result as for
    vpProto."""
    return _train_proto("msuProto", trains, points, labels, nPatterns, patternWeights, maxProto,
                        shiftCost, insertCost, deleteCost, tolerance, candGap)


def kernProto(patterns=None, *, points=None, labels=None, nPatterns=None, patternWeights=None,
              dimWeights=1.0, dimKinds=1, power=1.0, insertCost=1.0, deleteCost=1.0,
              dimTolerance=0.0, dimMaxValues=0):
    """Prototype of a collection grown over its candidate grid.

    dimTolerance and dimMaxValues shape the grid per coordinate (a
    dimMaxValues entry of 0 or less sets no limit, so the grid can hold up
    to nPoints**nDims points). insertCost prices a collection point left
    unmatched, deleteCost a prototype point left unmatched in a pattern.
    Returns PatternPrototype(proto, objective, protoMatch): proto a list of
    point tuples, protoMatch per collection point (in collection order).
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    nDims = _dims_of(pts, dimWeights, dimKinds, dimTolerance, dimMaxValues)
    _check_dims(pts, nDims, "points")
    weights = _pattern_weights(patternWeights, nPatterns)
    nPoints = _count(len(pts), "nPoints")
    maxValues = [_int32(v, "dimMaxValues") for v in _per_dim(dimMaxValues, nDims, "dimMaxValues")]
    # gridCapacity is not read by the library (it sizes the grid itself); the
    # value passed is the largest grid the settings allow, capped at 2^31 - 1.
    capacity = 1
    for m in maxValues:
        capacity = min(capacity * (min(m, nPoints) if m > 0 else nPoints), _INT32_MAX)
    proto, protoMatch = _out_doubles(nPoints * nDims), _out_ints(nPoints)
    nProto, objective = _i(0), _d()
    for i in range(nPoints):
        protoMatch[i] = -1
    _lib().kernProto(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"),
                     _ints(flatLabels, "labels"), protoMatch, _ref_i(nPatterns, "nPatterns"),
                     _ref_i(nDims, "nDims"), _doubles(_per_dim(dimWeights, nDims, "dimWeights")),
                     _ref_d(insertCost), _ref_d(deleteCost), _doubles(weights),
                     _ints(_per_dim(dimKinds, nDims, "dimKinds"), "dimKinds"), _ref_d(power),
                     proto, ctypes.byref(nProto),
                     _doubles(_per_dim(dimTolerance, nDims, "dimTolerance")),
                     _ints(maxValues, "dimMaxValues"), _ref_i(capacity, "gridCapacity"),
                     ctypes.byref(objective))
    k = min(max(nProto.value, 0), nPoints)
    # Column-major with nProto rows: coordinate d of point i at i + d*nProto.
    points_out = [tuple(proto[i + d * k] for d in range(nDims)) for i in range(k)]
    return PatternPrototype(points_out, objective.value, list(protoMatch[:nPoints]))


def margPT(patterns=None, *, points=None, labels=None, nPatterns=None, patternWeights=None,
           maxPatternSize=None, dimWeights=1.0, dimKinds=1, power=1.0, insertCost=1.0,
           deleteCost=1.0, tolerance=0.0, searchDepth=0, greedyOnly=1, latticeSizes=3,
           spacingFrac=0.1, dimTolerance=0.0):
    """Prototype of a collection by marginal lattice search.

    maxPatternSize, the most points the prototype may get, defaults to the
    size of the largest pattern. The distance settings are those of stdist
    (the prototype is the first pattern); latticeSizes and spacingFrac shape
    the search lattice, dimTolerance the candidate values per coordinate.
    Returns PatternPrototype(proto, objective, protoMatch): proto a list of
    point tuples in order of addition, protoMatch per collection point (in
    collection order).
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    nDims = _dims_of(pts, dimWeights, dimKinds, latticeSizes, spacingFrac, dimTolerance)
    _check_dims(pts, nDims, "points")
    weights = _pattern_weights(patternWeights, nPatterns)
    nPoints = _count(len(pts), "nPoints")
    if maxPatternSize is None:
        maxPatternSize = _largest_pattern(flatLabels, nPatterns)
    maxPatternSize = _int32(maxPatternSize, "maxPatternSize")
    room = max(maxPatternSize, 0)
    proto, protoMatch = _out_doubles(room * nDims), _out_ints(nPoints)
    nProto, objective = _i(0), _d()  # nProto is 0 on entry
    _lib().margPT(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"), _ints(flatLabels, "labels"),
                  _ref_i(nDims, "nDims"), _ref_i(nPatterns, "nPatterns"),
                  _ref_i(maxPatternSize, "maxPatternSize"),
                  _doubles(_per_dim(dimWeights, nDims, "dimWeights")), _ref_d(insertCost),
                  _ref_d(deleteCost), _doubles(weights), _ref_i(searchDepth, "searchDepth"),
                  _ints(_per_dim(latticeSizes, nDims, "latticeSizes"), "latticeSizes"),
                  _doubles(_per_dim(spacingFrac, nDims, "spacingFrac")), proto,
                  ctypes.byref(nProto), ctypes.byref(objective), _ref_d(tolerance),
                  _doubles(_per_dim(dimTolerance, nDims, "dimTolerance")), protoMatch,
                  _ints(_per_dim(dimKinds, nDims, "dimKinds"), "dimKinds"), _ref_d(power),
                  None,  # reserved: not read
                  _ref_i(greedyOnly, "greedyOnly"))
    k = min(max(nProto.value, 0), room)
    # Point-major: coordinate d of point i at i*nDims + d.
    points_out = [tuple(proto[i * nDims + d] for d in range(nDims)) for i in range(k)]
    return PatternPrototype(points_out, objective.value, list(protoMatch[:nPoints]))
