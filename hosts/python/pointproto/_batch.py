"""ctypes mirror of libpointproto_batch.so (include/pointproto_batch.h): its
constants, structs and the functions the package calls, typed."""

import ctypes

from . import _library

BATCH_ABI = 4

# Status codes.
OK, INVALID_ARGUMENT, OUT_OF_MEMORY, TOO_LARGE, CANCELLED = 0, 1, 2, 3, 4

# Reasons of a refusal.
(REASON_NONE, REASON_NULL, REASON_NEGATIVE_COUNT, REASON_COUNT_TOO_LARGE, REASON_BAD_OFFSETS,
 REASON_NOT_FINITE, REASON_NOT_ASCENDING, REASON_BAD_DIMS, REASON_DIMS_DIFFER, REASON_BELOW_RANGE,
 REASON_ABOVE_RANGE, REASON_NOT_WHOLE, REASON_LENGTH, REASON_UNKNOWN_SETTING,
 REASON_NOT_A_SETTING_OF, REASON_SETTING_TWICE, REASON_UNKNOWN_METRIC, REASON_NO_MATRIX,
 REASON_LABEL, REASON_OVERFLOW, REASON_GRID_TOO_LARGE, REASON_LATTICE_TOO_LARGE, REASON_THREADS,
 REASON_OUTPUT_SIZE, REASON_ROWS, REASON_SIZE, REASON_OUT_OF_MEMORY, REASON_CANCELLED,
 REASON_NO_MATCHING, REASON_COUNT) = range(30)

# Arguments a refusal names.
ARG_NONE = -1
(ARG_X, ARG_Y, ARG_LABELS, ARG_SETTINGS, ARG_METRIC, ARG_RUN, ARG_OUT, ARG_MATCH1, ARG_MATCH2,
 ARG_PROTO, ARG_MATCH, ARG_ROWS, ARG_COUNT) = range(13)

TEXT_SIZE = 256

# Setting ids.
(SETTING_SHIFT_COST, SETTING_INSERT_COST, SETTING_DELETE_COST, SETTING_UNMATCHED_COST,
 SETTING_DIM_WEIGHTS, SETTING_DIM_KINDS, SETTING_POWER, SETTING_TOLERANCE, SETTING_SEARCH_DEPTH,
 SETTING_GREEDY_ONLY, SETTING_PATTERN_WEIGHTS, SETTING_CAND_GAP, SETTING_MAX_PROTO,
 SETTING_MAX_PATTERN_SIZE, SETTING_DIM_TOLERANCE, SETTING_DIM_MAX_VALUES, SETTING_MAX_CANDIDATES,
 SETTING_LATTICE_SIZES, SETTING_SPACING_FRAC, SETTING_MAX_LATTICE, SETTING_LABEL_COST,
 SETTING_TIME_CONSTANT, SETTING_SHIFT_COSTS, SETTING_UNIT_MIXING, SETTING_BANDED,
 SETTING_TIME_STOP) = range(26)

TYPE_DOUBLE, TYPE_INT, TYPE_BOOL = 1, 2, 3
SHAPE_SCALAR, SHAPE_PER_COORDINATE, SHAPE_PER_PATTERN, SHAPE_LIST = 1, 2, 3, 4

METRIC_VP, METRIC_MSU, METRIC_STDIST, METRIC_OPTIMAL, METRIC_VANROSSUM, METRIC_MULTIUNIT = range(1, 7)
ITEMS_TRAINS, ITEMS_PATTERNS = 1, 2
BUILDER_VP, BUILDER_MSU, BUILDER_GRID, BUILDER_MARGINAL = 1, 2, 3, 4

_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)
_pl = ctypes.POINTER(ctypes.c_int64)
_i32, _i64, _u32, _d, _s = (ctypes.c_int32, ctypes.c_int64, ctypes.c_uint32, ctypes.c_double,
                            ctypes.c_char_p)


class Refusal(ctypes.Structure):
    _fields_ = [("status", _i32), ("reason", _i32), ("setting", _i32), ("argument", _i32),
                ("item", _i64), ("point", _i64), ("coordinate", _i32), ("entry", _i64),
                ("value", _d), ("text", ctypes.c_char * TEXT_SIZE)]


class SettingInfo(ctypes.Structure):
    _fields_ = [("id", _i32), ("name", _s), ("type", _i32), ("shape", _i32),
                ("defaultValue", _d), ("defaultFromInput", _i32), ("low", _d), ("high", _d),
                ("lowInclusive", _i32), ("highInclusive", _i32), ("finite", _i32),
                ("metrics", _u32), ("builders", _u32), ("help", _s)]


class SettingValue(ctypes.Structure):
    _fields_ = [("id", _i32), ("count", _i64), ("values", _pd)]


class Settings(ctypes.Structure):
    _fields_ = [("values", ctypes.POINTER(SettingValue)), ("count", _i64)]


class MetricInfo(ctypes.Structure):
    _fields_ = [("id", _i32), ("name", _s), ("aliases", _s), ("items", _i32),
                ("nSettings", _i32), ("settings", _pi), ("hasMatching", _i32),
                ("hasMatrices", _i32), ("help", _s)]


class BuilderInfo(ctypes.Structure):
    _fields_ = [("id", _i32), ("name", _s), ("routine", _s), ("items", _i32), ("metric", _i32),
                ("nSettings", _i32), ("settings", _pi), ("hasMatch", _i32), ("help", _s)]


class Points(ctypes.Structure):
    _fields_ = [("values", _pd), ("n", _i64), ("nDims", _i32), ("marks", _pi)]


class Collection(ctypes.Structure):
    _fields_ = [("values", _pd), ("offsets", _pl), ("count", _i64), ("nDims", _i32)]


class Labelled(ctypes.Structure):
    _fields_ = [("points", _pd), ("labels", _pi), ("nPoints", _i64), ("nPatterns", _i64),
                ("nDims", _i32)]


class ProfilePiece(ctypes.Structure):
    _fields_ = [("from_", _d), ("slope", _d), ("intercept", _d), ("pairs", _i64)]


PROGRESS = ctypes.CFUNCTYPE(_i32, _i64, _i64, ctypes.c_void_p)


class Run(ctypes.Structure):
    _fields_ = [("nThreads", _i32), ("progress", PROGRESS), ("userData", ctypes.c_void_p)]


class PrototypeSize(ctypes.Structure):
    _fields_ = [("maxPoints", _i64), ("nDims", _i32), ("protoCount", _i64), ("matchCount", _i64)]


class Metric(ctypes.Structure):
    """The first family's metric and settings in one struct."""
    _fields_ = [("kind", _i32), ("shiftCost", _d), ("insertCost", _d), ("deleteCost", _d),
                ("unmatchedCost", _d), ("dimWeights", _pd), ("dimKinds", _pi), ("power", _d),
                ("tolerance", _d), ("searchDepth", _i32), ("greedyOnly", _i32)]


_P = ctypes.POINTER
_SIGNATURES = {
    "pointproto_reasonName": ([_i32], _s),
    "pointproto_argumentName": ([_i32], _s),
    "pointproto_settingCount": ([], _i32),
    "pointproto_settingInfo": ([_i32, _P(SettingInfo)], _i32),
    "pointproto_settingByName": ([_s], _i32),
    "pointproto_metricCount": ([], _i32),
    "pointproto_metricInfo": ([_i32, _P(MetricInfo)], _i32),
    "pointproto_metricByName": ([_s], _i32),
    "pointproto_builderCount": ([], _i32),
    "pointproto_builderInfo": ([_i32, _P(BuilderInfo)], _i32),
    "pointproto_builderByName": ([_s], _i32),
    "pointproto_distance": ([_i32, _P(Points), _P(Points), _P(Settings), _pi, _pi, _pd, _i64,
                             _P(Refusal)], _i32),
    "pointproto_pairwise": ([_i32, _P(Collection), _P(Settings), _P(Run), _pd, _i64, _P(Refusal)],
                            _i32),
    "pointproto_cross": ([_i32, _P(Collection), _P(Collection), _i64, _i64, _P(Settings), _P(Run),
                          _pd, _i64, _P(Refusal)], _i32),
    "pointproto_pairwiseMarked": ([_i32, _P(Collection), _pi, _P(Settings), _P(Run), _pd, _i64,
                                   _P(Refusal)], _i32),
    "pointproto_pairwiseSquare": ([_i32, _P(Collection), _pi, _P(Settings), _P(Run), _pd, _i64,
                                   _P(Refusal)], _i32),
    "pointproto_crossMarked": ([_i32, _P(Collection), _pi, _P(Collection), _pi, _i64, _i64,
                                _P(Settings), _P(Run), _pd, _i64, _P(Refusal)], _i32),
    "pointproto_vpProfile": ([_P(Points), _P(Points), _P(Settings), _P(ProfilePiece), _i64, _pl,
                              _P(Refusal)], _i32),
    "pointproto_prototypeSize": ([_i32, _P(Labelled), _P(Settings), _P(PrototypeSize),
                                  _P(Refusal)], _i32),
    "pointproto_prototype": ([_i32, _P(Labelled), _P(Settings), _P(Run), _pd, _i64, _pl, _pi, _i64,
                              _pd, _P(Refusal)], _i32),
    "pointproto_abiVersion": ([], _i32),
    "pointproto_pdist": ([_P(Collection), _P(Metric), _P(Run), _pd, _i64, _s, _i64], _i32),
    "pointproto_cdist": ([_P(Collection), _P(Collection), _i64, _i64, _P(Metric), _P(Run), _pd,
                          _i64, _s, _i64], _i32),
    "pointproto_optimalDistance": ([_pd, _i64, _pd, _i64, _i32, _pd, _pi, _d, _d, _d, _pi, _pi, _pd,
                                    _s, _i64], _i32),
    "pointproto_version": ([], _s),
}

_handle = None


def library():
    """The batch library, its functions typed (OSError when it cannot be
    found or is of another interface version)."""
    global _handle
    if _handle is not None:
        return _handle
    path = _library.find(_library.BATCH)
    lib = ctypes.CDLL(path)
    for name, (arguments, result) in _SIGNATURES.items():
        function = getattr(lib, name)
        function.argtypes, function.restype = arguments, result
    if lib.pointproto_abiVersion() != BATCH_ABI:
        raise OSError(f"{path} has interface version {lib.pointproto_abiVersion()}; this package "
                      f"needs {BATCH_ABI}")
    _handle = lib
    return lib
