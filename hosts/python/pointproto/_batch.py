"""ctypes binding of libpointproto_batch.so (include/pointproto_batch.h)."""

import ctypes

from . import _library

OK, INVALID_ARGUMENT, OUT_OF_MEMORY, TOO_LARGE, CANCELLED = 0, 1, 2, 3, 4
METRIC_VP, METRIC_MSU, METRIC_STDIST, METRIC_OPTIMAL = 1, 2, 3, 4

_pd = ctypes.POINTER(ctypes.c_double)
_pi = ctypes.POINTER(ctypes.c_int32)
_pl = ctypes.POINTER(ctypes.c_int64)


class Collection(ctypes.Structure):
    _fields_ = [("values", _pd), ("offsets", _pl), ("count", ctypes.c_int64),
                ("nDims", ctypes.c_int32)]


class Metric(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("shiftCost", ctypes.c_double),
                ("insertCost", ctypes.c_double), ("deleteCost", ctypes.c_double),
                ("unmatchedCost", ctypes.c_double), ("dimWeights", _pd), ("dimKinds", _pi),
                ("power", ctypes.c_double), ("tolerance", ctypes.c_double),
                ("searchDepth", ctypes.c_int32), ("greedyOnly", ctypes.c_int32)]


PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_int64, ctypes.c_int64, ctypes.c_void_p)


class Run(ctypes.Structure):
    _fields_ = [("nThreads", ctypes.c_int32), ("progress", PROGRESS),
                ("userData", ctypes.c_void_p)]


_handle = None


def library():
    """The batch library, its functions typed (OSError when it cannot be found)."""
    global _handle
    if _handle is not None:
        return _handle
    lib = ctypes.CDLL(_library.find(_library.BATCH))
    pdist, cdist, optimal = lib.pointproto_pdist, lib.pointproto_cdist, lib.pointproto_optimalDistance
    pdist.argtypes = [ctypes.POINTER(Collection), ctypes.POINTER(Metric), ctypes.POINTER(Run),
                      _pd, ctypes.c_int64, ctypes.c_char_p, ctypes.c_int64]
    pdist.restype = ctypes.c_int32
    cdist.argtypes = [ctypes.POINTER(Collection), ctypes.POINTER(Collection), ctypes.c_int64,
                      ctypes.c_int64, ctypes.POINTER(Metric), ctypes.POINTER(Run), _pd,
                      ctypes.c_int64, ctypes.c_char_p, ctypes.c_int64]
    cdist.restype = ctypes.c_int32
    optimal.argtypes = [_pd, ctypes.c_int64, _pd, ctypes.c_int64, ctypes.c_int32, _pd, _pi,
                        ctypes.c_double, ctypes.c_double, ctypes.c_double, _pi, _pi, _pd,
                        ctypes.c_char_p, ctypes.c_int64]
    optimal.restype = ctypes.c_int32
    _handle = lib
    return lib


def check(status, message, what):
    """Raises the exception of a refused or failed call (message: the
    library's text buffer)."""
    if status == OK:
        return
    text = message.value.decode(errors="replace")
    if status in (OUT_OF_MEMORY, TOO_LARGE):
        raise MemoryError(f"{what}: {text or 'out of memory'}")
    if status == CANCELLED:
        raise KeyboardInterrupt(f"{what}: cancelled")
    raise ValueError(f"{what}: {text or f'refused (status {status})'}")
