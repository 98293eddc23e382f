"""The library's 21 routines one to one (ctypes and the standard library only).

The library's routines take every argument by reference: pointers to 32-bit
ints and 64-bit doubles, with patterns laid out column-major. The functions
here take plain Python sequences instead, build that argument list, size
every output buffer as include/pointproto.h requires, call the routine and
return a small named tuple.

    from pointproto import raw
    r = raw.stdist([(0,), (4,)], [(3,), (8,)], insertCost=5, deleteCost=5)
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
counts passed, values that fit 32-bit ints, indexes the routine follows, and
output buffers of at most MAX_BUFFER entries); the library checks nothing.
The checked, numpy-based functions are those of the package itself
(``pointproto.vp_distance`` and the others).
"""

import ctypes
import numbers
import operator
from collections import namedtuple

from . import _library

__all__ = [
    "load", "library_path", "MAX_BUFFER",
    "stdist", "fixMatching",
    "getPTC", "margKernWMatch", "sample", "findLattice", "checkLattice", "adjustMatch", "addPTPt",
    "margPT",
    "makePTC", "kern", "kernAddPt", "kernProto",
    "sortThis", "findMin", "vpAlg", "ppdist093004", "msuDist", "vpProto", "msuProto",
    "Distance", "TrainDistance", "TrainPrototype", "PatternPrototype", "Exchange", "Minimum",
    "CandidateTable", "Grid", "GrowthStep", "Sample", "PointSearch",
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
# fixMatching: the matching after the call and whether a swap was made.
Exchange = namedtuple("Exchange", "match1 match2 exchanged")
# findMin: the smallest value and its 1-based position.
Minimum = namedtuple("Minimum", "value position")
# getPTC: candidate values of every coordinate, one after the other, and the
# position of each coordinate's first value.
CandidateTable = namedtuple("CandidateTable", "candValues candStart")
# makePTC: the candidate points (tuples) and their number.
Grid = namedtuple("Grid", "grid nCandidates")
# kernAddPt: the prototype (point tuples) and the matching after one step.
GrowthStep = namedtuple("GrowthStep", "proto protoMatch")
# sample: the chosen indexes, in order of choice.
Sample = namedtuple("Sample", "chosen")
# addPTPt: the point written after the working prototype (None when none
# was), the objective of the last lattice and the shrunk box.
PointSearch = namedtuple("PointSearch", "point newObjective boxLower boxUpper")

# Output and working buffers this module allocates hold at most this many
# entries; a larger request is refused before anything is allocated.
MAX_BUFFER = 2**26

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1

_d = ctypes.c_double
_i = ctypes.c_int32
_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)
_vp = ctypes.c_void_p

# Argument and result types of the 21 routines, in the order of the header.
_SIGNATURES = {
    "stdist": ([_pd, _pd, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pi, _pi, _pd, _pi, _pi, _pd, _pi],
               None),
    "fixMatching": ([_pd, _pi, _pi, _pi, _pi, _pi, _pd], None),
    "sortThis": ([_pd, _pi], None),
    "findMin": ([_d, _d, _d, _pd, _pi], None),
    "vpAlg": ([_pd, _pd, _pi, _pi, _pd, _pd, _pd, _pi, _pi, _pd], None),
    "ppdist093004": ([_i, _i, _pd, _pd, _d, _d], _d),
    "msuDist": ([_pi, _pi, _pd, _pd, _pd, _pd, _pd], None),
    "vpProto": ([_pd, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pd, _pi, _pd, _pd, _pd], None),
    "msuProto": ([_pd, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pd, _pi, _pd, _pd, _pd], None),
    "makePTC": ([_pd, _pi, _pi, _pd, _pd, _pi, _pi, _pi], None),
    "kern": ([_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pd, _pd, _pi, _pd], None),
    "kernAddPt": ([_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pd, _pd, _pi, _pd, _pi],
                  None),
    "kernProto": ([_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pd, _pd, _pi, _pd, _pi,
                   _pi, _pd], None),
    "getPTC": ([_pd, _pi, _pi, _pd, _pi, _pi, _pd], None),
    "margKernWMatch": ([_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pi, _pi, _pd, _pd, _pd, _pd, _pd], None),
    "sample": ([_pd, _pi, _pd, _pd, _pi, _pi, _pi], None),
    "findLattice": ([_pd, _pd, _pi, _pd, _pi, _pi, _pd, _pi, _pi, _pd, _pd, _pi], None),
    "checkLattice": ([_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pi, _pd, _pd, _pd, _pd, _pd, _pi, _pd, _pi,
                      _pd, _pi, _pd, _vp, _pi], None),
    "adjustMatch": ([_pd, _pi, _pi, _pi, _pi, _pi, _pi, _pd, _pi, _pd, _pd, _pd, _pi, _pd, _pd, _pi,
                     _pd, _pi], None),
    "addPTPt": ([_pd, _pi, _pi, _pi, _pi, _pi, _pi, _pd, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pd, _pi,
                 _pd, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pd, _vp, _pi], None),
    "margPT": ([_pd, _pi, _pi, _pi, _pi, _pi, _pd, _pd, _pd, _pd, _pi, _pi, _pd, _pd, _pi, _pd, _pd,
                _pd, _pi, _pi, _pd, _vp, _pi], None),
}

_library_handle = None


def library_path():
    """The path of the libpointproto.so that `load` takes by default.

    Returns
    -------
    str

    See Also
    --------
    load

    Examples
    --------
    >>> from pointproto import raw
    >>> 'libpointproto.so' in raw.library_path()
    True
    """
    return _library.find(_library.CORE)


def load(path=None):
    """Load libpointproto.so and make it the library the wrappers call.

    The path is, in this order: the argument, the environment variable
    POINTPROTO_LIBRARY, the copy installed with the package (pointproto/_libs/),
    build/release/lib/ under the repository root.

    Parameters
    ----------
    path : str or os.PathLike, optional
        The library file; see above for the default.

    Returns
    -------
    ctypes.CDLL
        The library, with argtypes and restype set for the 21 routines.

    Raises
    ------
    OSError
        The library cannot be found or loaded.

    See Also
    --------
    library_path
    """
    global _library_handle
    lib = ctypes.CDLL(path if path is not None else library_path())
    for name, (argtypes, restype) in _SIGNATURES.items():
        routine = getattr(lib, name)
        routine.argtypes = argtypes
        routine.restype = restype
    _library_handle = lib
    return lib


def _lib():
    return _library_handle if _library_handle is not None else load()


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


def _room(n, what):
    """Checks that a buffer of n entries may be allocated; returns n."""
    if n > MAX_BUFFER:
        raise ValueError(f"{what} would need {n} entries, more than MAX_BUFFER = {MAX_BUFFER}")
    return n


def _out_doubles(n, what="output"):
    return (_d * max(_room(n, what), 1))()


def _out_ints(n, what="output"):
    return (_i * max(_room(n, what), 1))()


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
    _room(nPatterns, f"patternWeights for nPatterns = {nPatterns}")
    if patternWeights is None:
        return [1.0] * nPatterns
    weights = [float(w) for w in patternWeights]
    if len(weights) != nPatterns:
        raise ValueError(f"patternWeights has {len(weights)} entries, expected nPatterns = {nPatterns}")
    return weights


def _proto_match(protoMatch, nPoints):
    """The prototype partner of every point (all -1 when None), as int32s."""
    match = [-1] * nPoints if protoMatch is None else [_int32(v, "protoMatch") for v in protoMatch]
    if len(match) != nPoints:
        raise ValueError(f"protoMatch has {len(match)} entries, expected nPoints = {nPoints}")
    return match


def _largest_pattern(labels, nPatterns):
    sizes = [0] * nPatterns
    for label in labels:
        if 1 <= label <= nPatterns:
            sizes[label - 1] += 1
    return max(sizes, default=0)


# --- distances ----------------------------------------------------------------

def stdist(pattern1, pattern2, *, dimWeights=1.0, insertCost=1.0, deleteCost=1.0, tolerance=0.0,
           searchDepth=0, dimKinds=1, power=1.0, greedyOnly=1):
    """Distance between two patterns and the matching the routine builds.

    With searchDepth 0 and greedyOnly 1 (the defaults) the matching is the
    pure greedy one; greedyOnly 0 adds the exchange step, searchDepth > 0 the
    path search. The distance is the routine's own.

    Parameters
    ----------
    pattern1 : sequence of points
        The first pattern: a list of points, each a sequence of nDims numbers (a bare
        number is a point of one coordinate).
    pattern2 : sequence of points
        The second pattern.
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.
    searchDepth : int, default 0
        Length of the chains of re-assignments of the path search (0: none).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    greedyOnly : int, default 1
        1 for the pure greedy matching, 0 to add the exchange step.

    Returns
    -------
    Distance
        Distance(dist, match1, match2), matchings 0-based with -1 for unmatched.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    pointproto.pattern_distance : the checked function.

    Examples
    --------
    >>> from pointproto import raw
    >>> raw.stdist([(0,), (4,)], [(3,), (8,)], insertCost=5, deleteCost=5)
    Distance(dist=9.0, match1=[1, 0], match2=[1, 0])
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

    The trains are aligned in the order given.

    Parameters
    ----------
    train1 : sequence of float
        The first spike train.
    train2 : sequence of float
        The second spike train.
    shiftCost : float, default 1.0
        Cost per unit of time difference of a matched pair.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).

    Returns
    -------
    Distance
        Distance(dist, match1, match2).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    pointproto.vp_distance : the checked function.

    Examples
    --------
    >>> from pointproto import raw
    >>> raw.vpAlg([0, 10], [10.25])
    Distance(dist=1.25, match1=[-1, 0], match2=[1])
    """
    t1 = [float(t) for t in train1]
    t2 = [float(t) for t in train2]
    n1, n2 = _count(len(t1), "n1"), _count(len(t2), "n2")
    match1, match2, dist = _out_ints(n1), _out_ints(n2), _d()
    _lib().vpAlg(_doubles(t1), _doubles(t2), _ref_i(n1, "n1"), _ref_i(n2, "n2"), _ref_d(shiftCost),
                 _ref_d(insertCost), _ref_d(deleteCost), match1, match2, ctypes.byref(dist))
    return Distance(dist.value, list(match1[:n1]), list(match2[:n2]))


def msuDist(train1, train2, *, unmatchedCost=1.0, shiftCost=1.0):
    """Nearest-neighbour matching distance between two ascending spike trains.

    Every unmatched time costs unmatchedCost; the routine caps the result
    at 99999999.9 when both trains have at least two times.

    Parameters
    ----------
    train1 : sequence of float
        The first spike train.
    train2 : sequence of float
        The second spike train.
    unmatchedCost : float, default 1.0
        Cost of every unmatched time of either train.
    shiftCost : float, default 1.0
        Cost per unit of time difference of a matched pair.

    Returns
    -------
    TrainDistance
        TrainDistance(dist).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    pointproto.msu_distance : the checked function, never capped.

    Examples
    --------
    >>> from pointproto import raw
    >>> raw.msuDist([0, 10], [0.5, 10.25])
    TrainDistance(dist=0.75)
    """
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
    proto, nProto, objective = _out_doubles(max(maxProto, 0), "proto"), _i(0), _d()
    getattr(_lib(), name)(_doubles(times), _ref_i(nPoints, "nPoints"), _ints(flatLabels, "labels"),
                          _ref_i(nPatterns, "nPatterns"), _ref_i(maxProto, "maxProto"),
                          _ref_d(shiftCost), _ref_d(insertCost), _ref_d(deleteCost),
                          _doubles(weights), proto, ctypes.byref(nProto), ctypes.byref(objective),
                          _ref_d(tolerance), _ref_d(candGap))
    return TrainPrototype(list(proto[:max(nProto.value, 0)]), objective.value)


def vpProto(trains=None, *, points=None, labels=None, nPatterns=None, patternWeights=None,
            maxProto=None, shiftCost=1.0, insertCost=1.0, deleteCost=1.0, tolerance=0.0,
            candGap=0.0):
    """Greedy prototype spike train of a collection under the distance of `vpAlg`.

    The prototype is the first train of every distance.

    Parameters
    ----------
    trains : sequence of sequences of float, optional
        The collection, a list of spike trains (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    maxProto : int, optional
        Most times in the prototype (default: the longest train).
    shiftCost : float, default 1.0
        Cost per unit of time difference of a matched pair.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.
    candGap : float, default 0.0
        A candidate within this of an earlier one is not tried.

    Returns
    -------
    TrainPrototype
        TrainPrototype(proto, objective), proto in order of addition.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    pointproto.vp_prototype : the checked function.

    Examples
    --------
    >>> from pointproto import raw
    >>> r = raw.vpProto([[1.0, 2.0], [1.1, 2.05], [0.9]])
    >>> sorted(r.proto)
    [1.0, 2.0]
    """
    return _train_proto("vpProto", trains, points, labels, nPatterns, patternWeights, maxProto,
                        shiftCost, insertCost, deleteCost, tolerance, candGap)


def msuProto(trains=None, *, points=None, labels=None, nPatterns=None, patternWeights=None,
             maxProto=None, shiftCost=1.0, insertCost=1.0, deleteCost=1.0, tolerance=0.0,
             candGap=0.0):
    """Greedy prototype spike train under the distance of `msuDist`.

    Every unmatched time is priced with insertCost (deleteCost enters only
    empty trains and the start value of a step).

    Parameters
    ----------
    trains : sequence of sequences of float, optional
        The collection, a list of spike trains (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    maxProto : int, optional
        Most times in the prototype (default: the longest train).
    shiftCost : float, default 1.0
        Cost per unit of time difference of a matched pair.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.
    candGap : float, default 0.0
        A candidate within this of an earlier one is not tried.

    Returns
    -------
    TrainPrototype
        TrainPrototype(proto, objective).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    pointproto.msu_prototype : the checked function.
    """
    return _train_proto("msuProto", trains, points, labels, nPatterns, patternWeights, maxProto,
                        shiftCost, insertCost, deleteCost, tolerance, candGap)


def kernProto(patterns=None, *, points=None, labels=None, nPatterns=None, patternWeights=None,
              dimWeights=1.0, dimKinds=1, power=1.0, insertCost=1.0, deleteCost=1.0,
              dimTolerance=0.0, dimMaxValues=0):
    """Prototype of a collection grown over its candidate grid.

    dimTolerance and dimMaxValues shape the grid per coordinate (it can hold
    up to nPoints**nDims points).

    Parameters
    ----------
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    dimTolerance : float or sequence of float, default 0.0
        Values of a coordinate closer than this count as one.
    dimMaxValues : int or sequence of int, default 0
        Most candidate values per coordinate (0 or less: no limit).

    Returns
    -------
    PatternPrototype
        PatternPrototype(proto, objective, protoMatch): proto a list of point
        tuples, protoMatch per collection point.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    pointproto.grid_prototype : the checked function.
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

    The distance settings are those of `stdist` (the prototype first).

    Parameters
    ----------
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    maxPatternSize : int, optional
        Most points in the prototype (default: the largest pattern).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.
    searchDepth : int, default 0
        Length of the chains of re-assignments of the path search (0: none).
    greedyOnly : int, default 1
        1 for the pure greedy matching, 0 to add the exchange step.
    latticeSizes : int or sequence of int, default 3
        Lattice values per coordinate.
    spacingFrac : float, default 0.1
        Spacing of the lattice values, as a fraction of the box.
    dimTolerance : float or sequence of float, default 0.0
        Values of a coordinate closer than this count as one.

    Returns
    -------
    PatternPrototype
        PatternPrototype(proto, objective, protoMatch), proto in order of addition.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    pointproto.marginal_prototype : the checked function.

    Examples
    --------
    >>> from pointproto import raw
    >>> raw.margPT([[1, 5], [1.2, 5.1]], dimTolerance=0.01).protoMatch
    [1, 0, 1, 0]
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
    proto, protoMatch = _out_doubles(room * nDims, "proto"), _out_ints(nPoints)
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


# --- the steps and utilities ----------------------------------------------------

def _matching(values, n, other, name):
    """A matching vector of n entries whose partners index a pattern of
    `other` points (or are -1): the routines follow these indexes."""
    values = [_int32(v, name) for v in values]
    if len(values) != n:
        raise ValueError(f"{name} has {len(values)} entries, expected {n}")
    for i, v in enumerate(values):
        if not -1 <= v < other:
            raise ValueError(f"{name}[{i}] = {v} is neither -1 nor a partner index below {other}")
    return values


def _cand_start(candStart, nDims, nCandValues):
    """candStart: nDims positions, non-decreasing, inside the value table."""
    starts = [_int32(v, "candStart") for v in _per_dim(candStart, nDims, "candStart")]
    previous = 0
    for d, v in enumerate(starts):
        if not previous <= v <= nCandValues:
            raise ValueError(f"candStart[{d}] = {v} must lie between {previous} and "
                             f"nCandValues = {nCandValues}")
        previous = v
    return starts


def _product(values):
    total = 1
    for v in values:
        total *= v
    return total


def _point_major(points, nDims):
    return _doubles([c for p in points for c in p])


def _read_point_major(buffer, count, nDims):
    return [tuple(buffer[i * nDims + d] for d in range(nDims)) for i in range(count)]


def fixMatching(costTable, match1, match2, *, tolerance=0.0):
    """One exchange of partners that lowers the matched cost most.

    Parameters
    ----------
    costTable : sequence of sequences of float
        n1 rows of n2 pair costs.
    match1 : sequence of int
        The partner in the columns of each row, or -1.
    match2 : sequence of int
        The partner in the rows of each column, or -1; consistent with `match1`.
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.

    Returns
    -------
    Exchange
        Exchange(match1, match2, exchanged), exchanged 1 when an exchange was made.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    rows = [[float(c) for c in row] for row in costTable]
    n1 = _count(len(rows), "n1")
    n2 = _count(len(rows[0]) if rows else len(list(match2)), "n2")
    for i, row in enumerate(rows):
        if len(row) != n2:
            raise ValueError(f"costTable row {i} has {len(row)} entries, expected {n2}")
    m1 = _ints(_matching(match1, n1, n2, "match1"), "match1")
    m2 = _ints(_matching(match2, n2, n1, "match2"), "match2")
    _room(n1 * n2, "costTable")
    exchanged = _i(0)
    _lib().fixMatching(_doubles([c for row in rows for c in row]), _ref_i(n1, "n1"),
                       _ref_i(n2, "n2"), m1, m2, ctypes.byref(exchanged), _ref_d(tolerance))
    return Exchange(list(m1[:n1]), list(m2[:n2]), exchanged.value)


def sortThis(values):
    """The values in ascending order, sorted by the library.

    Equal values keep their order; see include/pointproto.h for NaN.

    Parameters
    ----------
    values : sequence of float
        The values.

    Returns
    -------
    list of float

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    Examples
    --------
    >>> from pointproto import raw
    >>> raw.sortThis([3.0, 1.0, 2.0])
    [1.0, 2.0, 3.0]
    """
    vec = [float(v) for v in values]
    n = _count(len(vec), "nVec")
    buffer = _doubles(vec)
    _lib().sortThis(buffer, _ref_i(n, "nVec"))
    return list(buffer[:n])


def findMin(valueA, valueB, valueC):
    """The smallest of three values and its 1-based position.

    Parameters
    ----------
    valueA : float
        The first value.
    valueB : float
        The second value.
    valueC : float
        The third value.

    Returns
    -------
    Minimum
        Minimum(value, position).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    Examples
    --------
    >>> from pointproto import raw
    >>> raw.findMin(3.0, 1.0, 2.0)
    Minimum(value=1.0, position=2)
    """
    value, position = _d(), _i()
    _lib().findMin(float(valueA), float(valueB), float(valueC), ctypes.byref(value),
                   ctypes.byref(position))
    return Minimum(value.value, position.value)


def ppdist093004(train1, train2, *, shiftCost=1.0, unmatchedCost=1.0):
    """The distance of `msuDist`, the counts and costs passed by value.

    Parameters
    ----------
    train1 : sequence of float
        The first spike train.
    train2 : sequence of float
        The second spike train.
    shiftCost : float, default 1.0
        Cost per unit of time difference of a matched pair.
    unmatchedCost : float, default 1.0
        Cost of every unmatched time of either train.

    Returns
    -------
    TrainDistance
        TrainDistance(dist).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.

    See Also
    --------
    msuDist
    """
    t1 = [float(t) for t in train1]
    t2 = [float(t) for t in train2]
    n1, n2 = _count(len(t1), "n1"), _count(len(t2), "n2")
    return _lib().ppdist093004(n1, n2, _doubles(t1), _doubles(t2), float(shiftCost),
                               float(unmatchedCost))


def makePTC(points, *, dimTolerance=0.0, dimMaxValues=0, totalMaxValues=0):
    """The candidate grid of a collection's points.

    Parameters
    ----------
    points : sequence, optional
        All times or points of the collection, with `labels`.
    dimTolerance : float or sequence of float, default 0.0
        Values of a coordinate closer than this count as one.
    dimMaxValues : int or sequence of int, default 0
        Most candidate values per coordinate (0 or less: no limit).
    totalMaxValues : int, default 0
        Most grid points in all (0: no limit).

    Returns
    -------
    Grid
        Grid(grid, nCandidates), grid a list of point tuples (last coordinate fastest).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts = [_coords(p) for p in points]
    nDims = _dims_of(pts, dimTolerance, dimMaxValues)
    _check_dims(pts, nDims, "points")
    nPoints = _count(len(pts), "nPoints")
    maxValues = [_int32(v, "dimMaxValues") for v in _per_dim(dimMaxValues, nDims, "dimMaxValues")]
    tolerances = _per_dim(dimTolerance, nDims, "dimTolerance")
    # Room for the grid: the header's bound M (the product of each
    # coordinate's most values) when it fits, else the exact count, which
    # getPTC finds by the same scan without the limit.
    rows = _product(min(m, nPoints) if m > 0 else nPoints for m in maxValues)
    if rows * nDims > MAX_BUFFER and nPoints > 0:
        table = getPTC(pts, dimTolerance=tolerances)
        ends = table.candStart[1:] + [len(table.candValues)]
        rows = _product(min(e - s, m) if m > 0 else e - s
                        for s, e, m in zip(table.candStart, ends, maxValues))
    if rows > _INT32_MAX:
        rows = 0  # more grid points than a count holds: the routine writes none
    grid, nCandidates = _out_doubles(rows * nDims, "grid"), _i(0)
    _lib().makePTC(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"), _ref_i(nDims, "nDims"),
                   _doubles(tolerances), grid, ctypes.byref(nCandidates),
                   _ints(maxValues, "dimMaxValues"), _ref_i(totalMaxValues, "totalMaxValues"))
    k = min(max(nCandidates.value, 0), rows)
    return Grid([tuple(grid[i + d * k] for d in range(nDims)) for i in range(k)], nCandidates.value)


def kern(candidate, patterns=None, *, points=None, labels=None, nPatterns=None,
         protoMatch=None, patternWeights=None, dimWeights=1.0, dimKinds=1, power=1.0,
         insertCost=1.0, deleteCost=1.0):
    """Objective change of one candidate point under the current matching.

    Parameters
    ----------
    candidate : sequence of float
        The candidate point.
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    protoMatch : sequence of int, optional
        The prototype partner of each collection point, -1 for none (default: all -1).
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).

    Returns
    -------
    float
        The change of the objective.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    cand = _coords(candidate)
    nDims = len(cand)
    _check_dims(pts, nDims, "points")
    nPoints = _count(len(pts), "nPoints")
    weights = _pattern_weights(patternWeights, nPatterns)
    match = _proto_match(protoMatch, nPoints)
    delta = _d()
    _lib().kern(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"), _ints(flatLabels, "labels"),
                _ints(match, "protoMatch"), _ref_i(nPatterns, "nPatterns"), _ref_i(nDims, "nDims"),
                _doubles(cand), _doubles(_per_dim(dimWeights, nDims, "dimWeights")),
                _ref_d(insertCost), _ref_d(deleteCost), ctypes.byref(delta), _doubles(weights),
                _ints(_per_dim(dimKinds, nDims, "dimKinds"), "dimKinds"), _ref_d(power))
    return delta.value


def kernAddPt(grid, patterns=None, *, points=None, labels=None, nPatterns=None, proto=(),
              protoMatch=None, patternWeights=None, dimWeights=1.0, dimKinds=1, power=1.0,
              insertCost=1.0, deleteCost=1.0):
    """One growth step of the grid prototype.

    Parameters
    ----------
    grid : sequence of points
        The candidate grid, as `makePTC` returns it.
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    proto : sequence of points
        The prototype so far.
    protoMatch : sequence of int, optional
        The prototype partner of each collection point, -1 for none (default: all -1).
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).

    Returns
    -------
    GrowthStep
        GrowthStep(proto, protoMatch).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    cands = [_coords(p) for p in grid]
    current = [_coords(p) for p in proto]
    nDims = _dims_of(pts + cands + current, dimWeights, dimKinds)
    _check_dims(pts, nDims, "points")
    _check_dims(cands, nDims, "grid")
    _check_dims(current, nDims, "proto")
    nPoints, nCandidates = _count(len(pts), "nPoints"), _count(len(cands), "nCandidates")
    nProto = _i(_count(len(current), "nProto"))
    weights = _pattern_weights(patternWeights, nPatterns)
    match = _proto_match(protoMatch, nPoints)
    k = len(current)
    buffer = _out_doubles((k + 1) * nDims, "proto")
    for i, p in enumerate(current):  # column-major with k rows
        for d in range(nDims):
            buffer[i + d * k] = p[d]
    matchBuffer = _ints(match, "protoMatch")
    _lib().kernAddPt(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"),
                     _ints(flatLabels, "labels"), matchBuffer, _ref_i(nPatterns, "nPatterns"),
                     _ref_i(nDims, "nDims"), _doubles(_per_dim(dimWeights, nDims, "dimWeights")),
                     _ref_d(insertCost), _ref_d(deleteCost), _doubles(weights),
                     _ints(_per_dim(dimKinds, nDims, "dimKinds"), "dimKinds"), _ref_d(power),
                     buffer, ctypes.byref(nProto), _column_major(cands, nDims),
                     _ref_i(nCandidates, "nCandidates"))
    n = min(max(nProto.value, 0), k + 1)
    return GrowthStep([tuple(buffer[i + d * n] for d in range(nDims)) for i in range(n)],
                      list(matchBuffer[:nPoints]))


def getPTC(points, *, dimTolerance=0.0):
    """The candidate value table of a collection's points.

    Parameters
    ----------
    points : sequence, optional
        All times or points of the collection, with `labels`.
    dimTolerance : float or sequence of float, default 0.0
        Values of a coordinate closer than this count as one.

    Returns
    -------
    CandidateTable
        CandidateTable(candValues, candStart).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts = [_coords(p) for p in points]
    nDims = _dims_of(pts, dimTolerance)
    _check_dims(pts, nDims, "points")
    nPoints = _count(len(pts), "nPoints")
    values, nValues = _out_doubles(nPoints * nDims, "candValues"), _i(0)
    starts = _out_ints(nDims, "candStart")
    _lib().getPTC(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"), _ref_i(nDims, "nDims"),
                  values, ctypes.byref(nValues), starts,
                  _doubles(_per_dim(dimTolerance, nDims, "dimTolerance")))
    n = min(max(nValues.value, 0), nPoints * nDims)
    return CandidateTable(list(values[:n]), list(starts[:nDims]))


def margKernWMatch(candValues, candStart, patterns=None, *, points=None, labels=None,
                   nPatterns=None, protoMatch=None, patternWeights=None, dimWeights=1.0,
                   insertCost=1.0, deleteCost=1.0):
    """One-coordinate score of every candidate value.

    Parameters
    ----------
    candValues : sequence of float
        The candidate values of every coordinate, one after the other, as `getPTC`
        returns them.
    candStart : sequence of int
        Where each coordinate's values start in `candValues`.
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    protoMatch : sequence of int, optional
        The prototype partner of each collection point, -1 for none (default: all -1).
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).

    Returns
    -------
    list of float
        One score per candidate value.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    values = [float(v) for v in candValues]
    nValues = _count(len(values), "nCandValues")
    nDims = _dims_of(pts, candStart, dimWeights)
    _check_dims(pts, nDims, "points")
    starts = _cand_start(candStart, nDims, nValues)
    nPoints = _count(len(pts), "nPoints")
    weights = _pattern_weights(patternWeights, nPatterns)
    match = _proto_match(protoMatch, nPoints)
    scores = _out_doubles(nValues, "candScores")
    _lib().margKernWMatch(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"),
                          _ints(flatLabels, "labels"), _ints(match, "protoMatch"),
                          _ref_i(nPatterns, "nPatterns"), _ref_i(nDims, "nDims"), _doubles(values),
                          _ref_i(nValues, "nCandValues"), _ints(starts, "candStart"),
                          _doubles(_per_dim(dimWeights, nDims, "dimWeights")), _ref_d(insertCost),
                          _ref_d(deleteCost), scores, _doubles(weights))
    return list(scores[:nValues])


def sample(values, lower, upper, *, chosen=(), nToChoose=1):
    """Greedy farthest-point choice inside the open interval (lower, upper).

    Continues from the indexes already chosen.

    Parameters
    ----------
    values : sequence of float
        The values.
    lower : float
        The lower end of the open interval.
    upper : float
        The upper end of the open interval.
    chosen : sequence of int, default ()
        Indexes already chosen.
    nToChoose : int, default 1
        How many indexes to choose in all.

    Returns
    -------
    Sample
        Sample(chosen).

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    vals = [float(v) for v in values]
    nValues = _count(len(vals), "nValues")
    picked = [_int32(v, "chosen") for v in chosen]
    for k, v in enumerate(picked):
        if not 0 <= v < nValues:
            raise ValueError(f"chosen[{k}] = {v} is not an index of values (0 ... {nValues - 1})")
    nToChoose = _int32(nToChoose, "nToChoose")
    room = max(nToChoose, len(picked), 1)
    buffer = _out_ints(room, "chosen")
    for k, v in enumerate(picked):
        buffer[k] = v
    nChosen = _i(_count(len(picked), "nChosen"))
    _lib().sample(_doubles(vals), _ref_i(nValues, "nValues"), _ref_d(lower), _ref_d(upper), buffer,
                  ctypes.byref(nChosen), _ref_i(nToChoose, "nToChoose"))
    return Sample(list(buffer[:min(max(nChosen.value, 0), room)]))


def findLattice(boxLower, boxUpper, candValues, candStart, candScores, *, latticeSizes=3,
                spacingFrac=0.1, maxPerDim=None):
    """The candidate lattice of a search box.

    Parameters
    ----------
    boxLower : sequence of float
        The lower corner of the search box.
    boxUpper : sequence of float
        The upper corner of the search box.
    candValues : sequence of float
        The candidate values of every coordinate, one after the other, as `getPTC`
        returns them.
    candStart : sequence of int
        Where each coordinate's values start in `candValues`.
    candScores : sequence of float
        The score of every candidate value, as `margKernWMatch` returns them.
    latticeSizes : int or sequence of int, default 3
        Lattice values per coordinate.
    spacingFrac : float, default 0.1
        Spacing of the lattice values, as a fraction of the box.
    maxPerDim : int, optional
        Most lattice values per coordinate.

    Returns
    -------
    list of tuple
        The lattice points, last coordinate fastest.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    lower = [float(v) for v in boxLower]
    nDims = _count(len(lower), "nDims")
    upper = _per_dim(boxUpper, nDims, "boxUpper")
    values = [float(v) for v in candValues]
    nValues = _count(len(values), "nCandValues")
    scores = [float(v) for v in candScores]
    if len(scores) != nValues:
        raise ValueError(f"candScores has {len(scores)} entries, expected nCandValues = {nValues}")
    starts = _cand_start(candStart, nDims, nValues)
    sizes = [_int32(v, "latticeSizes") for v in _per_dim(latticeSizes, nDims, "latticeSizes")]
    room = _product(sizes) if all(v >= 1 for v in sizes) else 0
    if maxPerDim is None:
        maxPerDim = max(sizes, default=1)
    lattice, nLattice = _out_doubles(room * nDims, "lattice"), _i(0)
    _lib().findLattice(_doubles(lower), _doubles(upper), _ref_i(nDims, "nDims"), _doubles(values),
                       _ref_i(nValues, "nCandValues"), _ints(starts, "candStart"), _doubles(scores),
                       _ints(sizes, "latticeSizes"), _ref_i(maxPerDim, "maxPerDim"),
                       _doubles(_per_dim(spacingFrac, nDims, "spacingFrac")), lattice,
                       ctypes.byref(nLattice))
    return _read_point_major(lattice, min(max(nLattice.value, 0), room), nDims)


def _marginal_settings(nDims, dimWeights, dimKinds):
    return (_doubles(_per_dim(dimWeights, nDims, "dimWeights")),
            _ints(_per_dim(dimKinds, nDims, "dimKinds"), "dimKinds"))


def checkLattice(lattice, patterns=None, *, points=None, labels=None, nPatterns=None,
                 workProto=(), patternWeights=None, maxPatternSize=None, dimWeights=1.0,
                 dimKinds=1, power=1.0, insertCost=1.0, deleteCost=1.0, tolerance=0.0,
                 searchDepth=0, greedyOnly=1):
    """Objective of every lattice point as the point added after workProto.

    Parameters
    ----------
    lattice : sequence of points
        The lattice points.
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    workProto : sequence of points, default ()
        The fixed prototype points before the new one.
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    maxPatternSize : int, optional
        Most points in the prototype (default: the largest pattern).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.
    searchDepth : int, default 0
        Length of the chains of re-assignments of the path search (0: none).
    greedyOnly : int, default 1
        1 for the pure greedy matching, 0 to add the exchange step.

    Returns
    -------
    list of float
        One objective per lattice point.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    lat = [_coords(p) for p in lattice]
    work = [_coords(p) for p in workProto]
    nDims = _dims_of(pts + lat + work, dimWeights, dimKinds)
    for what, group in (("points", pts), ("lattice", lat), ("workProto", work)):
        _check_dims(group, nDims, what)
    nPoints, nLattice = _count(len(pts), "nPoints"), _count(len(lat), "nLattice")
    weights = _pattern_weights(patternWeights, nPatterns)
    if maxPatternSize is None:
        maxPatternSize = _largest_pattern(flatLabels, nPatterns)
    objectives = _out_doubles(nLattice, "latticeObjectives")
    w, kinds = _marginal_settings(nDims, dimWeights, dimKinds)
    _lib().checkLattice(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"),
                        _ints(flatLabels, "labels"), _ref_i(nPatterns, "nPatterns"),
                        _ref_i(maxPatternSize, "maxPatternSize"), _ref_i(nDims, "nDims"),
                        _point_major(lat, nDims), _ref_i(nLattice, "nLattice"), objectives, w,
                        _ref_d(insertCost), _ref_d(deleteCost), _doubles(weights),
                        _ref_i(searchDepth, "searchDepth"), _point_major(work, nDims),
                        _ref_i(len(work), "nWorkProto"), _ref_d(tolerance), kinds, _ref_d(power),
                        None, _ref_i(greedyOnly, "greedyOnly"))
    return list(objectives[:nLattice])


def adjustMatch(proto, patterns=None, *, points=None, labels=None, nPatterns=None,
                maxPatternSize=None, dimWeights=1.0, dimKinds=1, power=1.0, insertCost=1.0,
                deleteCost=1.0, tolerance=0.0, searchDepth=0, greedyOnly=1):
    """The matching of a whole collection against a prototype.

    Parameters
    ----------
    proto : sequence of points
        The prototype so far.
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    maxPatternSize : int, optional
        Most points in the prototype (default: the largest pattern).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.
    searchDepth : int, default 0
        Length of the chains of re-assignments of the path search (0: none).
    greedyOnly : int, default 1
        1 for the pure greedy matching, 0 to add the exchange step.

    Returns
    -------
    list of int
        protoMatch, per collection point.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    prototype = [_coords(p) for p in proto]
    nDims = _dims_of(pts + prototype, dimWeights, dimKinds)
    _check_dims(pts, nDims, "points")
    _check_dims(prototype, nDims, "proto")
    nPoints = _count(len(pts), "nPoints")
    weights = _pattern_weights(None, nPatterns)  # not read by the routine
    if maxPatternSize is None:
        maxPatternSize = _largest_pattern(flatLabels, nPatterns)
    protoMatch = _out_ints(nPoints, "protoMatch")
    w, kinds = _marginal_settings(nDims, dimWeights, dimKinds)
    _lib().adjustMatch(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"),
                       _ints(flatLabels, "labels"), protoMatch, _ref_i(nDims, "nDims"),
                       _ref_i(nPatterns, "nPatterns"), _ref_i(maxPatternSize, "maxPatternSize"),
                       _point_major(prototype, nDims), _ref_i(len(prototype), "nProto"), w,
                       _ref_d(insertCost), _ref_d(deleteCost), _ref_i(searchDepth, "searchDepth"),
                       _doubles(weights), _ref_d(tolerance), kinds, _ref_d(power),
                       _ref_i(greedyOnly, "greedyOnly"))
    return list(protoMatch[:nPoints])


def addPTPt(candValues, candStart, boxLower, boxUpper, patterns=None, *, points=None,
            labels=None, nPatterns=None, protoMatch=None, workProto=(), patternWeights=None,
            maxPatternSize=None, dimWeights=1.0, dimKinds=1, power=1.0, insertCost=1.0,
            deleteCost=1.0, tolerance=0.0, searchDepth=0, greedyOnly=1, latticeSizes=3,
            spacingFrac=0.1):
    """Search for the next prototype point by a shrinking lattice.

    Parameters
    ----------
    candValues : sequence of float
        The candidate values of every coordinate, one after the other, as `getPTC`
        returns them.
    candStart : sequence of int
        Where each coordinate's values start in `candValues`.
    boxLower : sequence of float
        The lower corner of the search box.
    boxUpper : sequence of float
        The upper corner of the search box.
    patterns : sequence of patterns, optional
        The collection, a list of patterns (or give `points` and `labels`).
    points : sequence, optional
        All times or points of the collection, with `labels`.
    labels : sequence of int, optional
        The 1-based pattern number of each of `points`; a label outside 1 ... nPatterns
        belongs to no pattern.
    nPatterns : int, optional
        The number of patterns (default: the largest label).
    protoMatch : sequence of int, optional
        The prototype partner of each collection point, -1 for none (default: all -1).
    workProto : sequence of points, default ()
        The fixed prototype points before the new one.
    patternWeights : float or sequence of float, optional
        Weight of each pattern (default 1).
    maxPatternSize : int, optional
        Most points in the prototype (default: the largest pattern).
    dimWeights : float or sequence of float, default 1.0
        Weight of each coordinate in the point-pair cost (one for all, or one per
        coordinate).
    dimKinds : int or sequence of int, default 1
        Kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its
        own.
    power : float, default 1.0
        The exponent of the point-pair cost.
    insertCost : float, default 1.0
        Cost of an unmatched point of the second pattern or train (prototype builders:
        of a collection point).
    deleteCost : float, default 1.0
        Cost of an unmatched point of the first pattern or train (prototype builders: of
        a prototype point).
    tolerance : float, default 0.0
        An improvement must exceed this to be taken.
    searchDepth : int, default 0
        Length of the chains of re-assignments of the path search (0: none).
    greedyOnly : int, default 1
        1 for the pure greedy matching, 0 to add the exchange step.
    latticeSizes : int or sequence of int, default 3
        Lattice values per coordinate.
    spacingFrac : float, default 0.1
        Spacing of the lattice values, as a fraction of the box.

    Returns
    -------
    PointSearch
        PointSearch(point, newObjective, boxLower, boxUpper): the point (None when
        the last lattice was empty) and the box as the search left it.

    Raises
    ------
    ValueError
        Lengths that disagree with the counts, values beyond 32-bit ints, indexes
        the routine would follow out of range, or outputs above MAX_BUFFER
        entries. The routine itself checks nothing else: a failure to get
        working memory shows in the result (NaN, -1), not as an exception.
    TypeError
        Arguments that are not numbers or sequences of them.
    """
    pts, flatLabels, nPatterns = _collection(patterns, points, labels, nPatterns, _coords)
    lower = [float(v) for v in boxLower]
    nDims = _count(len(lower), "nDims")
    upper = [float(v) for v in _per_dim(boxUpper, nDims, "boxUpper")]
    _check_dims(pts, nDims, "points")
    work = [_coords(p) for p in workProto]
    _check_dims(work, nDims, "workProto")
    values = [float(v) for v in candValues]
    nValues = _count(len(values), "nCandValues")
    starts = _cand_start(candStart, nDims, nValues)
    nPoints = _count(len(pts), "nPoints")
    weights = _pattern_weights(patternWeights, nPatterns)
    match = _proto_match(protoMatch, nPoints)
    if maxPatternSize is None:
        maxPatternSize = _largest_pattern(flatLabels, nPatterns)
    sizes = [_int32(v, "latticeSizes") for v in _per_dim(latticeSizes, nDims, "latticeSizes")]
    capacity = min(_product(max(v, 0) for v in sizes), _INT32_MAX)  # not relied on
    k = len(work)
    buffer = _out_doubles((k + 1) * nDims, "workProto")
    for i, p in enumerate(work):
        for d in range(nDims):
            buffer[i * nDims + d] = p[d]
    lowerBuffer, upperBuffer, newObjective = _doubles(lower), _doubles(upper), _d()
    # The slot after the last point tells whether a point was written.
    marker = float("nan")
    for d in range(nDims):
        buffer[k * nDims + d] = marker
    w, kinds = _marginal_settings(nDims, dimWeights, dimKinds)
    _lib().addPTPt(_column_major(pts, nDims), _ref_i(nPoints, "nPoints"), _ints(flatLabels, "labels"),
                   _ints(match, "protoMatch"), _ref_i(nPatterns, "nPatterns"),
                   _ref_i(nDims, "nDims"), _ref_i(maxPatternSize, "maxPatternSize"),
                   _doubles(values), _ref_i(nValues, "nCandValues"), _ints(starts, "candStart"), w,
                   _ref_d(insertCost), _ref_d(deleteCost), _doubles(weights),
                   _ref_i(searchDepth, "searchDepth"), buffer, _ref_i(k, "nWorkProto"),
                   _ref_d(tolerance), _ints(sizes, "latticeSizes"), _ref_i(capacity, "latticeCapacity"),
                   _doubles(_per_dim(spacingFrac, nDims, "spacingFrac")), lowerBuffer, upperBuffer,
                   ctypes.byref(newObjective), kinds, _ref_d(power), None,
                   _ref_i(greedyOnly, "greedyOnly"))
    point = tuple(buffer[k * nDims + d] for d in range(nDims))
    written = nDims > 0 and not all(c != c for c in point)
    return PointSearch(point if written else None, newObjective.value, list(lowerBuffer[:nDims]),
                       list(upperBuffer[:nDims]))
