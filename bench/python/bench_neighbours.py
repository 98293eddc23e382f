"""Neighbour graphs and row blocks from Python, against the dense matrix.

1. DBSCAN on spike trains: on pointproto.sklearn.radius_neighbors_graph
   (tile by tile) against DBSCAN on the dense pairwise_distances matrix.
2. kneighbors_graph (each pair once, tiles of the upper triangle) against
   the plain rows: every row of the square matrix from
   pairwise_distances_chunked (each pair twice) and a stable argsort.
3. A silhouette score from pairwise_distances_chunked over a collection
   whose dense matrix would not fit in a small memory: its peak resident
   memory, measured in a child process, against the bytes of that matrix.

    /usr/bin/python3 bench/python/bench_neighbours.py           # 5 000 and 50 000 trains
    /usr/bin/python3 bench/python/bench_neighbours.py --quick   # 2 000 and 10 000 trains

Prints the times, memory and ratios of one run; checks that the labels
agree; never fails on a time.
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import time

import numpy as np


def trials(rng, count, spikes):
    """Trials of three kinds (a burst near 0.2, 0.5 or 0.8 s) and noise."""
    out = []
    for k in range(count):
        centre = (0.2, 0.5, 0.8)[k % 3]
        burst = centre + rng.normal(0, 0.01, spikes)
        out.append(np.sort(np.concatenate([burst, rng.uniform(0, 1, 2)])))
    return out


def dbscan_part(n, threads):
    import pointproto as pp
    from pointproto.sklearn import radius_neighbors_graph
    from sklearn.cluster import DBSCAN
    items = trials(np.random.default_rng(1), n, 6)
    eps = 3.0
    t = time.perf_counter()
    dense = pp.pairwise_distances(items, shift_cost=20, n_jobs=threads)
    labels_dense = DBSCAN(eps=eps, min_samples=5, metric="precomputed").fit_predict(dense)
    t_dense = time.perf_counter() - t
    del dense
    t = time.perf_counter()
    graph = radius_neighbors_graph(items, eps, mode="distance", shift_cost=20, n_jobs=threads,
                                   working_memory=64)
    labels_graph = DBSCAN(eps=eps, min_samples=5, metric="precomputed").fit_predict(graph)
    t_graph = time.perf_counter() - t
    same = np.array_equal(labels_dense, labels_graph)
    print(f"DBSCAN on {n} trains, {threads} threads: dense matrix {t_dense:.2f} s, radius graph "
          f"{t_graph:.2f} s ({graph.nnz} entries), ratio graph/dense {t_graph / t_dense:.2f}; "
          f"labels equal: {same}")


def kneighbors_part(n, k, threads, memory):
    import pointproto as pp
    from pointproto.sklearn import kneighbors_graph
    items = trials(np.random.default_rng(3), n, 20)
    for working_memory in (memory, None):
        t = time.perf_counter()
        at, start = [], 0
        for block in pp.pairwise_distances_chunked(items, shift_cost=20, n_jobs=threads,
                                                   working_memory=working_memory):
            block[np.arange(len(block)), start + np.arange(len(block))] = np.inf
            at.append(np.argsort(block, axis=1, kind="stable")[:, :k])
            start += len(block)
        t_rows = time.perf_counter() - t
        t = time.perf_counter()
        graph = kneighbors_graph(items, k, shift_cost=20, n_jobs=threads,
                                 working_memory=working_memory)
        t_tiles = time.perf_counter() - t
        same = np.array_equal(graph.indices.reshape(n, k), np.vstack(at))
        print(f"kneighbors_graph of {n} trains, k = {k}, {threads} threads, working_memory "
              f"{working_memory or 'default'} MiB: rows {t_rows:.2f} s, tiles {t_tiles:.2f} s, "
              f"ratio rows/tiles {t_rows / t_tiles:.2f}; neighbours equal: {same}")


def silhouette_child(n, threads, memory):
    """Runs in a child: a silhouette from row blocks; prints JSON."""
    import pointproto as pp
    items = trials(np.random.default_rng(2), n, 4)
    labels = np.arange(n) % 3
    counts = np.bincount(labels)
    scores = np.empty(n)
    t = time.perf_counter()
    start = 0
    for block in pp.pairwise_distances_chunked(items, shift_cost=20, n_jobs=threads,
                                               working_memory=memory):
        sums = np.stack([block[:, labels == c].sum(axis=1) for c in range(3)], axis=1)
        own = labels[start:start + len(block)]
        a = sums[np.arange(len(block)), own] / (counts[own] - 1)
        means = sums / counts
        means[np.arange(len(block)), own] = np.inf
        b = means.min(axis=1)
        scores[start:start + len(block)] = (b - a) / np.maximum(a, b)
        start += len(block)
    elapsed = time.perf_counter() - t
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(json.dumps(dict(score=float(scores.mean()), seconds=elapsed, peak=peak)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--child", nargs=3, type=float)
    args = parser.parse_args()
    if args.child:
        silhouette_child(int(args.child[0]), int(args.child[1]), args.child[2])
        return
    dbscan_part(2000 if args.quick else 5000, args.threads)
    kneighbors_part(3000 if args.quick else 8000, 10, args.threads, 8.0)
    n = 10000 if args.quick else 50000
    memory = 64.0
    out = subprocess.run([sys.executable, __file__, "--child", str(n), str(args.threads),
                          str(memory)], check=True, capture_output=True, text=True,
                         env=dict(os.environ))
    got = json.loads(out.stdout.strip().splitlines()[-1])
    dense = n * n * 8
    print(f"silhouette of {n} trains from row blocks of {memory:.0f} MiB, {args.threads} "
          f"threads: {got['seconds']:.1f} s, peak resident memory {got['peak'] / 2**20:.0f} MiB "
          f"against {dense / 2**30:.1f} GiB for the dense matrix (ratio "
          f"{got['peak'] / dense:.3f}); score {got['score']:.4f}")


if __name__ == "__main__":
    main()
