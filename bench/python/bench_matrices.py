"""Distance matrices from Python: pointproto.pairwise_distances against a bare
ctypes loop over the pairs, on 1 and on 8 threads, the dask engine on a
LocalCluster of 1, 2 and 4 single-threaded workers, and 8 dask workers
against 8 threads on 2000 trains (or on several sizes, in turns).

    /usr/bin/python3 bench/python/bench_matrices.py           # a minute or so
    /usr/bin/python3 bench/python/bench_matrices.py --quick   # a few seconds
    /usr/bin/python3 bench/python/bench_matrices.py --only-dask-threads
    /usr/bin/python3 bench/python/bench_matrices.py --only-dask-threads \
        --trains 2000,4000,8000 --rounds 5                     # a few minutes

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


def breakdown(client, call):
    """Where the time of one dask run goes, from dask's task stream: each
    worker's time in its tasks (the sum of their durations; the stream's
    start and stop times are each worker's clock, offset by dask's estimate,
    off by up to a few hundred ms on a loaded machine, so only durations are
    used, and the run's tasks are told by their keys), and the rest of the
    run's wall time, which that worker spent waiting: for its first piece,
    between pieces and for the others to end. One extra run, not among the
    timed ones."""
    seen = {task["key"] for task in client.get_task_stream(start=0)}  # starts the stream
    start = time.perf_counter()
    call()
    wall = time.perf_counter() - start
    busy = {}
    for task in client.get_task_stream(start=0):
        if task["key"] not in seen and str(task["key"]).startswith("pointproto-tile"):
            busy[task["worker"]] = busy.get(task["worker"], 0.0) + sum(
                part["stop"] - part["start"] for part in task["startstops"]
                if part["action"] == "compute")
    spent = list(busy.values())
    return (f"{wall:.3f} s; in tasks {np.mean(spent):.3f} s a worker (mean; "
            f"{min(spent):.3f}-{max(spent):.3f}), waiting {(wall - np.mean(spent)) * 1e3:.0f} ms "
            f"a worker (mean; {(wall - max(spent)) * 1e3:.0f}-{(wall - min(spent)) * 1e3:.0f})")


def dask_against_threads(sizes, shift, workers, rounds=5, stealing=False):
    """8 single-threaded dask workers against 8 threads of one process on
    the same matrices, in turns (`rounds` rounds; each size in each round):
    the default plan (tiles balanced by their work) and, on the first size,
    square tiles of the side default_tile_size gives (about four per worker)
    and the threads' variants. Prints best, median and the lowest-highest
    ratio of a round, and a breakdown of one more dask run; returns
    {size: {variant: best seconds}}. The cluster is made with
    pointproto.distributed.CLUSTER_SETTINGS (no work stealing), as the
    default cluster is, unless `stealing`."""
    import statistics

    import dask
    import distributed

    from pointproto import distributed as ppd

    rng = np.random.default_rng(9)
    collections = {n: poisson_trains(rng, n, 20, 5.0) for n in sizes}
    load = os.getloadavg()[0]
    times, wants, variants = {}, {}, {}
    threads = f"{workers} threads, one process"
    balanced = f"dask, {workers} workers, balanced tiles"
    settings = {} if stealing else ppd.CLUSTER_SETTINGS
    with dask.config.set(settings):
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                           processes=True, dashboard_address=":0",
                                           silence_logs=logging.CRITICAL)
    with cluster:
        with distributed.Client(cluster) as client:
            client.wait_for_workers(workers)
            # Every worker imports the package, loads the libraries and opens
            # its connections to the others once.
            for _ in range(2):
                ppd.pairwise_distances(collections[sizes[0]][:200], client=client,
                                       shift_cost=shift)
            for i, n in enumerate(sizes):
                trains = collections[n]
                want = pp.pairwise_distances(trains, shift_cost=shift, n_jobs=workers)
                wants[n] = (want, pp.squareform(want, checks=False))

                def spread_after(trains=trains, count=n):
                    # The square form as it was made before the library's threads
                    # wrote both halves: the condensed matrix into the first
                    # entries, spread out on the calling thread afterwards.
                    square = np.empty((count, count))
                    flat = square.reshape(-1)
                    flat[:count * (count - 1) // 2] = pp.pairwise_distances(
                        trains, shift_cost=shift, n_jobs=workers, condensed=True)
                    return _matrices._spread(square)

                size = ppd.default_tile_size(n, workers)
                mine = {
                    threads: lambda trains=trains: pp.pairwise_distances(
                        trains, shift_cost=shift, n_jobs=workers),
                    balanced: lambda trains=trains: ppd.pairwise_distances(
                        trains, client=client, shift_cost=shift),
                }
                if i == 0:
                    mine.update({
                        f"{workers} threads, condensed only": lambda trains=trains: (
                            pp.pairwise_distances(trains, shift_cost=shift, n_jobs=workers,
                                                  condensed=True)),
                        f"{workers} threads, square spread on 1 thread": spread_after,
                        f"dask, {workers} workers, square tiles of {size}": lambda trains=trains,
                        size=size: ppd.pairwise_distances(trains, client=client, tile_size=size,
                                                          shift_cost=shift),
                    })
                variants[n] = mine
            for _ in range(rounds):
                for n in sizes:
                    for name, call in variants[n].items():
                        t, got = timed(call)
                        want, want_condensed = wants[n]
                        assert np.array_equal(got, want_condensed if got.ndim == 1 else want), \
                            f"{name}: the matrix differs"
                        times.setdefault(n, {}).setdefault(name, []).append(t)
            parts = {n: breakdown(client, variants[n][balanced]) for n in sizes}
    after = os.getloadavg()[0]
    best = {}
    for n in sizes:
        mine = times[n]
        best[n] = {name: min(ts) for name, ts in mine.items()}
        median = {name: statistics.median(ts) for name, ts in mine.items()}
        print(f"\n{n} trains of ~{np.mean([len(t) for t in collections[n]]):.0f} spikes, dask "
              f"{'with' if stealing else 'without'} work stealing against threads (in turns, "
              f"{rounds} rounds; load average {load:.1f} before, {after:.1f} after, "
              f"{os.cpu_count()} cores)")
        print(f"{'variant':44} {'best':>7} {'vs threads':>11} {'median':>8} {'vs threads':>11} "
              f"{'rounds':>11}")
        for name, ts in mine.items():
            ratios = [t / base for t, base in zip(ts, mine[threads])]
            print(f"{name:44} {best[n][name]:7.3f} {best[n][name] / best[n][threads]:10.2f}x "
                  f"{median[name]:8.3f} {median[name] / median[threads]:10.2f}x "
                  f"{min(ratios):5.2f}-{max(ratios):.2f}x")
        print(f"one more dask run: {parts[n]}")
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="small sizes, for a smoke run")
    parser.add_argument("--no-dask", action="store_true", help="skip the dask tables")
    parser.add_argument("--only-dask-threads", action="store_true",
                        help="only dask's 8 workers against 8 threads")
    parser.add_argument("--trains", default=None,
                        help="with --only-dask-threads: this many trains, or several sizes "
                             "separated by commas, run in turns (default 2000)")
    parser.add_argument("--rounds", type=int, default=5,
                        help="with --only-dask-threads: rounds of turns (default 5)")
    parser.add_argument("--stealing", action="store_true",
                        help="with --only-dask-threads: a cluster with dask's work stealing "
                             "(its default) instead of pointproto.distributed.CLUSTER_SETTINGS")
    args = parser.parse_args()
    rng = np.random.default_rng(9)
    print(f"library: {raw.load()._name}; {os.cpu_count()} cores")
    if args.only_dask_threads:
        sizes = ([int(k) for k in args.trains.split(",")] if args.trains else
                 [300 if args.quick else 2000])
        dask_against_threads(sizes, 20.0, 8, args.rounds, args.stealing)
        return
    small = (30, 10) if args.quick else (100, 200)
    one = threads_table(poisson_trains(rng, small[0], 20, small[1] / 20), 20.0, (1, 8),
                        1 if args.quick else 3)
    large = (120, 100) if args.quick else (1000, 100)
    trains = poisson_trains(rng, large[0], 20, large[1] / 20)
    threads_table(trains, 20.0, (1, 8), 1)
    dask = None if args.no_dask else dask_table(trains, 20.0, (1, 2, 4))
    if not args.no_dask:
        dask_against_threads([300 if args.quick else 2000], 20.0, 8)
    bare = one["bare ctypes loop"]
    print(f"\naims, {small[0]} trains of ~{small[1]} spikes: n_jobs=1 takes "
          f"{one['pairwise_distances n_jobs=1'] / bare:.2f} of the bare loop's time (at most 1.2); "
          f"n_jobs=8 is {bare / one['pairwise_distances n_jobs=8']:.1f}x faster (at least 4)")
    if dask:
        print(f"aims, dask on {large[0]} trains: 4 workers {dask[1] / dask[4]:.2f}x faster than 1 "
              "(at least 3)")


if __name__ == "__main__":
    main()
