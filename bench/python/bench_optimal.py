"""The optimal matching against the peers' assignment solvers, where every
pair is a candidate (insertCost + deleteCost above the spread of the
patterns): scipy's linear_sum_assignment on the capped n x n matrix
min(cost, insertCost + deleteCost), and POT's emd on the same matrix (at the
smaller size only). Two uniform 2-D patterns of n points on a square of
side sqrt(n / 2000), insertCost = deleteCost = the side. With --share S,
insertCost + deleteCost is the S quantile of the pair costs instead, so that
a share S of the pairs are candidates (0.7: just above the share where the
dense solver is chosen, the table capped).

    /usr/bin/python3 bench/python/bench_optimal.py              # 2 000 and 10 000 points
    /usr/bin/python3 bench/python/bench_optimal.py --quick      # 2 000 points
    /usr/bin/python3 bench/python/bench_optimal.py --share 0.7  # 70 % of the pairs candidates

The library is build/release/lib/libpointproto_batch.so under the
repository root, or the path in POINTPROTO_BATCH_LIBRARY. Prints the times
of one run and their ratios (ours / peer); the distances are checked to
agree; a peer that is not installed is skipped. Never fails on a time.
"""

import argparse
import ctypes
import os
import pathlib
import time

import numpy as np


def library():
    path = os.environ.get("POINTPROTO_BATCH_LIBRARY")
    if path is None:
        root = pathlib.Path(__file__).resolve().parents[2]
        path = str(root / "build" / "release" / "lib" / "libpointproto_batch.so")
    lib = ctypes.CDLL(path)
    pd, pi = ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int32)
    lib.pointproto_optimalDistance.argtypes = [
        pd, ctypes.c_int64, pd, ctypes.c_int64, ctypes.c_int32, pd, pi, ctypes.c_double, ctypes.c_double,
        ctypes.c_double, pi, pi, pd, ctypes.c_char_p, ctypes.c_int64]
    lib.pointproto_optimalDistance.restype = ctypes.c_int32
    return lib


def ours(lib, x, y, cost):
    n1, n2 = len(x), len(y)
    a = np.asfortranarray(x).ravel(order="F")
    b = np.asfortranarray(y).ravel(order="F")
    m1, m2 = np.empty(n1, np.int32), np.empty(n2, np.int32)
    dist = ctypes.c_double()
    message = ctypes.create_string_buffer(256)
    pd, pi = ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int32)
    status = lib.pointproto_optimalDistance(
        a.ctypes.data_as(pd), n1, b.ctypes.data_as(pd), n2, 2, None, None, 1.0, cost, cost,
        m1.ctypes.data_as(pi), m2.ctypes.data_as(pi), ctypes.byref(dist), message, 256)
    if status != 0:
        raise RuntimeError(message.value.decode())
    return dist.value


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def assignment_table(sizes, share=None):
    """Prints the table of the optimal matching against scipy's and POT's
    solvers at every size of `sizes`, every pair a candidate or (`share`) that
    share of them; returns {(n, peer): ours / peer}."""
    ratios = {}
    lib = library()
    try:
        from scipy.optimize import linear_sum_assignment
        from scipy.spatial.distance import cdist
    except ImportError:
        linear_sum_assignment = None
        print("scipy missing: skipped")
    try:
        import ot
    except ImportError:
        ot = None
        print("POT missing: skipped")

    print(f"{'n':>6} {'ours [s]':>9} {'peer':>26} {'peer [s]':>9} {'ours/peer':>10}")
    for n in sizes:
        rng = np.random.default_rng(20261225 + n)
        side = (n / 2000) ** 0.5
        x, y = rng.uniform(0, side, (n, 2)), rng.uniform(0, side, (n, 2))
        cost = side
        if share is not None:
            from scipy.spatial.distance import cdist
            cost = 0.5 * float(np.quantile(cdist(x, y), share))
        t_ours, d_ours = timed(lambda: ours(lib, x, y, cost))
        if linear_sum_assignment is not None:
            t_matrix, capped = timed(lambda: np.minimum(cdist(x, y), 2 * cost))
            t_lsa, (r, c) = timed(lambda: linear_sum_assignment(capped))
            d_peer = capped[r, c].sum()
            assert abs(d_peer - d_ours) <= 1e-9 * max(1.0, d_ours), (d_peer, d_ours)
            print(f"{n:>6} {t_ours:>9.3f} {'scipy linear_sum_assignment':>26} {t_lsa:>9.3f} {t_ours / t_lsa:>10.2f}")
            ratios[n, "linear_sum_assignment"] = t_ours / t_lsa
            print(f"{n:>6} {t_ours:>9.3f} {'  + the capped matrix':>26} {t_lsa + t_matrix:>9.3f} "
                  f"{t_ours / (t_lsa + t_matrix):>10.2f}")
            if ot is not None and n <= 2000:
                w = np.full(n, 1.0 / n)
                t_emd, plan = timed(lambda: ot.emd(w, w, capped))
                d_emd = float((plan * capped).sum()) * n
                assert abs(d_emd - d_ours) <= 1e-6 * max(1.0, d_ours), (d_emd, d_ours)
                print(f"{n:>6} {t_ours:>9.3f} {'POT emd':>26} {t_emd:>9.3f} {t_ours / t_emd:>10.2f}")
                ratios[n, "emd"] = t_ours / t_emd
        else:
            print(f"{n:>6} {t_ours:>9.3f}")
    return ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="2 000 points only")
    parser.add_argument("--share", type=float, default=None,
                        help="the share of candidate pairs (default: every pair)")
    args = parser.parse_args()
    assignment_table([2000] if args.quick else [2000, 10000], share=args.share)


if __name__ == "__main__":
    main()
