"""Distance matrices from Python: pointproto.pairwise_distances against a bare
ctypes loop over the pairs, on 1 and on 8 threads, the dask engine on a
LocalCluster of 1, 2 and 4 single-threaded workers, and 8 dask workers
against 8 threads on 2000 trains.

    /usr/bin/python3 bench/python/bench_matrices.py           # a minute or so
    /usr/bin/python3 bench/python/bench_matrices.py --quick   # a few seconds
    /usr/bin/python3 bench/python/bench_matrices.py --only-dask-threads

Reports wall-clock times and ratios of one run; it checks that every
variant gives the same matrix and never fails on a time.
"""

import argparse
import ctypes
import logging
import os
import time

import numpy as np

import pointproto as pp
from pointproto import matrices as _matrices
from pointproto import raw


def poisson_trains(rng, count, rate, duration):
    return [np.sort(rng.uniform(0, duration, rng.poisson(rate * duration))) for _ in range(count)]


def bare_loop(trains, shift):
    """The plain way from Python: one ctypes call of vpAlg per pair, buffers
    made once."""
    lib = ctypes.CDLL(raw.load()._name)
    pd, pi = ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int32)
    lib.vpAlg.argtypes = [pd, pd, pi, pi, pd, pd, pd, pi, pi, pd]
    lib.vpAlg.restype = None
    arrays = [(ctypes.c_double * len(t))(*t) for t in trains]
    counts = [ctypes.c_int32(len(t)) for t in trains]
    longest = max(len(t) for t in trains)
    m1, m2 = (ctypes.c_int32 * longest)(), (ctypes.c_int32 * longest)()
    q, one, dist = ctypes.c_double(shift), ctypes.c_double(1.0), ctypes.c_double()
    n = len(trains)
    out = np.empty(n * (n - 1) // 2)
    k = 0
    for i in range(n):
        for j in range(i + 1, n):
            lib.vpAlg(arrays[i], arrays[j], ctypes.byref(counts[i]), ctypes.byref(counts[j]),
                      ctypes.byref(q), ctypes.byref(one), ctypes.byref(one), m1, m2,
                      ctypes.byref(dist))
            out[k] = dist.value
            k += 1
    return out


def timed(call, repeat=1):
    best, result = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def cells(trains):
    sizes = np.array([len(t) for t in trains], dtype=np.float64)
    total = sizes.sum()
    return (total * total - (sizes * sizes).sum()) / 2


def threads_table(trains, shift, threads, repeat):
    """Prints the table and returns {variant: seconds}."""
    n = len(trains)
    pairs = n * (n - 1) // 2
    t_bare, bare = timed(lambda: bare_loop(trains, shift), repeat)
    rows = [("bare ctypes loop", t_bare)]
    for jobs in threads:
        t, got = timed(lambda: pp.pairwise_distances(trains, shift_cost=shift, n_jobs=jobs,
                                                     condensed=True), repeat)
        assert np.array_equal(got, bare), "pairwise_distances differs from the bare loop"
        rows.append((f"pairwise_distances n_jobs={jobs}", t))
    print(f"\n{n} trains of ~{np.mean([len(t) for t in trains]):.0f} spikes: {pairs} pairs, "
          f"{cells(trains):.3g} cells")
    print(f"{'variant':34} {'seconds':>9} {'pairs/s':>11} {'ns/cell':>8} {'vs bare':>8}")
    for name, t in rows:
        print(f"{name:34} {t:9.3f} {pairs / t:11.0f} {t / cells(trains) * 1e9:8.3f} "
              f"{t_bare / t:7.2f}x")
    return dict(rows)


def dask_table(trains, shift, workers):
    import distributed

    from pointproto import distributed as ppd

    want = pp.pairwise_distances(trains, shift_cost=shift, n_jobs=os.cpu_count() or 1)
    n = len(trains)
    print(f"\ndask LocalCluster, {n} trains of ~{np.mean([len(t) for t in trains]):.0f} spikes "
          f"({n * (n - 1) // 2} pairs), single-threaded workers")
    print(f"{'workers':>7} {'seconds':>9} {'pairs/s':>11} {'vs 1 worker':>12}  (best of 2, "
          "cluster start-up and warm-up not counted)")
    first, times = None, {}
    for count in workers:
        with distributed.LocalCluster(n_workers=count, threads_per_worker=1, processes=True,
                                      dashboard_address=":0",
                                      silence_logs=logging.ERROR) as cluster:
            with distributed.Client(cluster) as client:
                client.wait_for_workers(count)
                # Every worker imports the package and loads the libraries once.
                ppd.pairwise_distances(trains[:64], client=client, tile_size=8, shift_cost=shift)
                t, got = timed(lambda: ppd.pairwise_distances(trains, client=client,
                                                              shift_cost=shift), 2)
        assert np.array_equal(got, want), "the dask matrix differs"
        first = first or t
        times[count] = t
        print(f"{count:7d} {t:9.3f} {n * (n - 1) // 2 / t:11.0f} {first / t:11.2f}x")
    return times


def dask_against_threads(trains, shift, workers, rounds=5):
    """8 single-threaded dask workers against 8 threads of one process on the
    same matrix, in turns (best of `rounds` each, and the median): the
    default plan (tiles balanced by their work) and square tiles of the side
    default_tile_size gives (about four per worker). Returns {variant: seconds}."""
    import statistics

    import distributed

    from pointproto import distributed as ppd

    n = len(trains)
    size = ppd.default_tile_size(n, workers)
    plan = ppd._plan(np.array([len(t) for t in trains]), workers)
    load = os.getloadavg()[0]
    times = {}
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=":0", silence_logs=logging.ERROR) as cluster:
        with distributed.Client(cluster) as client:
            client.wait_for_workers(workers)
            # Every worker imports the package, loads the libraries and opens
            # its connections to the others once.
            for _ in range(2):
                ppd.pairwise_distances(trains[:200], client=client, shift_cost=shift)
            want = pp.pairwise_distances(trains, shift_cost=shift, n_jobs=workers)
            want_condensed = pp.squareform(want, checks=False)

            def spread_after(count=n):
                # The square form as it was made before the library's threads
                # wrote both halves: the condensed matrix into the first
                # entries, spread out on the calling thread afterwards.
                square = np.empty((count, count))
                flat = square.reshape(-1)
                flat[:count * (count - 1) // 2] = pp.pairwise_distances(
                    trains, shift_cost=shift, n_jobs=workers, condensed=True)
                return _matrices._spread(square)

            variants = {
                f"{workers} threads, one process": lambda: pp.pairwise_distances(
                    trains, shift_cost=shift, n_jobs=workers),
                f"{workers} threads, condensed only": lambda: pp.pairwise_distances(
                    trains, shift_cost=shift, n_jobs=workers, condensed=True),
                f"{workers} threads, square spread on 1 thread": spread_after,
                f"dask, {workers} workers, {len(plan)} balanced tiles": lambda: (
                    ppd.pairwise_distances(trains, client=client, shift_cost=shift)),
                f"dask, {workers} workers, square tiles of {size}": lambda: (
                    ppd.pairwise_distances(trains, client=client, tile_size=size,
                                           shift_cost=shift)),
            }
            for _ in range(rounds):
                for name, call in variants.items():
                    t, got = timed(call)
                    assert np.array_equal(got, want_condensed if got.ndim == 1 else want), \
                        f"{name}: the matrix differs"
                    times.setdefault(name, []).append(t)
    threads = f"{workers} threads, one process"
    best = {name: min(ts) for name, ts in times.items()}
    median = {name: statistics.median(ts) for name, ts in times.items()}
    print(f"\n{n} trains of ~{np.mean([len(t) for t in trains]):.0f} spikes, dask against threads "
          f"(in turns, {rounds} rounds; load average {load:.1f} before, "
          f"{os.getloadavg()[0]:.1f} after, {os.cpu_count()} cores)")
    print(f"{'variant':44} {'best':>7} {'vs threads':>11} {'median':>8} {'vs threads':>11}")
    for name in times:
        print(f"{name:44} {best[name]:7.3f} {best[name] / best[threads]:10.2f}x "
              f"{median[name]:8.3f} {median[name] / median[threads]:10.2f}x")
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="small sizes, for a smoke run")
    parser.add_argument("--no-dask", action="store_true", help="skip the dask tables")
    parser.add_argument("--only-dask-threads", action="store_true",
                        help="only dask's 8 workers against 8 threads")
    parser.add_argument("--trains", type=int, default=None,
                        help="with --only-dask-threads: this many trains (default 2000)")
    args = parser.parse_args()
    rng = np.random.default_rng(9)
    print(f"library: {raw.load()._name}; {os.cpu_count()} cores")
    if args.only_dask_threads:
        count = args.trains or (300 if args.quick else 2000)
        dask_against_threads(poisson_trains(rng, count, 20, 5.0), 20.0, 8)
        return
    small = (30, 10) if args.quick else (100, 200)
    one = threads_table(poisson_trains(rng, small[0], 20, small[1] / 20), 20.0, (1, 8),
                        1 if args.quick else 3)
    large = (120, 100) if args.quick else (1000, 100)
    trains = poisson_trains(rng, large[0], 20, large[1] / 20)
    threads_table(trains, 20.0, (1, 8), 1)
    dask = None if args.no_dask else dask_table(trains, 20.0, (1, 2, 4))
    if not args.no_dask:
        dask_against_threads(poisson_trains(rng, 300 if args.quick else 2000, 20, 5.0), 20.0, 8)
    bare = one["bare ctypes loop"]
    print(f"\naims, {small[0]} trains of ~{small[1]} spikes: n_jobs=1 takes "
          f"{one['pairwise_distances n_jobs=1'] / bare:.2f} of the bare loop's time (at most 1.2); "
          f"n_jobs=8 is {bare / one['pairwise_distances n_jobs=8']:.1f}x faster (at least 4)")
    if dask:
        print(f"aims, dask on {large[0]} trains: 4 workers {dask[1] / dask[4]:.2f}x faster than 1 "
              "(at least 3)")


if __name__ == "__main__":
    main()
