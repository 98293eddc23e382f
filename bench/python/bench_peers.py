"""pointproto against the peers Debian packages, each as a ratio of one run.

1. Distance matrices of 200 Poisson trains of about 200 spikes (20 per
   second over 10 s): the edit distance (q = 20) and the van Rossum distance
   (tau = 10 ms) of pointproto.pairwise_distances, on 1 thread and on every
   core, against
   - PySpike's ISI-distance, SPIKE-distance and SPIKE-synchronisation
     matrices (other measures of the same trains: a throughput reference);
   - scipy's pdist, twice: with a callable (pointproto's vp_distance per pair
     on NaN-padded rows, the way to take a distance of one's own into
     pdist), and the Euclidean pdist of the trains filtered by the van
     Rossum kernel on a grid of tau / 50 (the discretised van Rossum
     distance: its largest relative difference from ours is printed).
2. The optimal matching against scipy's linear_sum_assignment and POT's emd
   (bench_optimal.py, at 2 000 points; 10 000 too without --quick).

    /usr/bin/python3 bench/python/bench_peers.py            # a minute or so
    /usr/bin/python3 bench/python/bench_peers.py --quick    # fewer trains

pointproto is the package on the path (hosts/python with the libraries of
build/release, see docs/python.md). A peer that is not installed is
skipped. Ratios are ours / peer (below 1: ours is faster); nothing fails on
a time.
"""

import argparse
import os
import pathlib
import sys

import numpy as np

import pointproto as pp

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import bench_optimal  # noqa: E402
from bench_matrices import timed as best_of  # noqa: E402

TAU = 0.01
SHIFT = 20.0


def poisson_trains(rng, count, rate, duration):
    return [np.sort(rng.uniform(0, duration, rng.poisson(rate * duration))) for _ in range(count)]


def filtered(trains, duration, tau, step):
    """The trains convolved with exp(-t / tau) (t >= 0), sampled every `step`
    over [0, duration + 10 tau]: each spike enters at the end of its bin,
    decayed from its own time, then one recursive pass per train."""
    bins = int(np.ceil((duration + 10 * tau) / step))
    decay = np.exp(-step / tau)
    out = np.zeros((len(trains), bins))
    for row, t in zip(out, trains):
        k = np.minimum(np.floor(t / step).astype(np.int64) + 1, bins - 1)
        np.add.at(row, k, np.exp(-(k * step - t) / tau))
        for j in range(1, bins):
            row[j] += decay * row[j - 1]
    return out


def filtered_fast(trains, duration, tau, step):
    """filtered() with the recursion as scipy.signal.lfilter."""
    from scipy.signal import lfilter
    bins = int(np.ceil((duration + 10 * tau) / step))
    counts = np.zeros((len(trains), bins))
    for row, t in zip(counts, trains):
        k = np.minimum(np.floor(t / step).astype(np.int64) + 1, bins - 1)
        np.add.at(row, k, np.exp(-(k * step - t) / tau))
    return lfilter([1.0], [1.0, -np.exp(-step / tau)], counts, axis=1)


def matrices(trains, duration, repeat):
    n = len(trains)
    cores = os.cpu_count() or 1
    ours = {}
    pp.pairwise_distances(trains[:8], metric="vp", shift_cost=SHIFT)  # the libraries loaded once
    for jobs in (1, cores):
        ours["vp", jobs] = best_of(lambda: pp.pairwise_distances(
            trains, metric="vp", shift_cost=SHIFT, n_jobs=jobs, condensed=True), repeat)
        ours["vanrossum", jobs] = best_of(lambda: pp.pairwise_distances(
            trains, metric="vanrossum", time_constant=TAU, n_jobs=jobs, condensed=True), repeat)
    print(f"\n{n} trains of ~{np.mean([len(t) for t in trains]):.0f} spikes ({n * (n - 1) // 2} pairs); "
          f"pointproto on 1 thread and on {cores} cores, best of {repeat}")
    print(f"{'peer':52} {'peer [s]':>9} {'ours':>10} {'ours [s]':>9} {'ratio 1 thread':>15} "
          f"{'ratio all cores':>16}")

    def row(name, seconds, metric):
        one, every = ours[metric, 1][0], ours[metric, cores][0]
        print(f"{name:52} {seconds:9.4f} {metric:>10} {one:9.4f} {one / seconds:15.3g} "
              f"{every / seconds:16.3g}")

    try:
        import pyspike
    except ImportError:
        pyspike = None
        print("PySpike not installed (Debian: python3-pyspike): skipped")
    if pyspike is not None:
        spikes = [pyspike.SpikeTrain(t, edges=(0.0, duration)) for t in trains]
        for name, call in (("PySpike isi_distance_matrix", pyspike.isi_distance_matrix),
                           ("PySpike spike_distance_matrix", pyspike.spike_distance_matrix),
                           ("PySpike spike_sync_matrix", pyspike.spike_sync_matrix)):
            seconds, m = best_of(lambda: call(spikes), repeat)
            assert m.shape == (n, n)
            row(name, seconds, "vp")
    try:
        from scipy.spatial.distance import pdist
    except ImportError:
        pdist = None
        print("scipy not installed: pdist skipped")
    if pdist is not None:
        longest = max(len(t) for t in trains)
        padded = np.full((n, longest), np.nan)
        for r, t in zip(padded, trains):
            r[:len(t)] = t

        def vp(u, v):
            return pp.vp_distance(u[~np.isnan(u)], v[~np.isnan(v)], shift_cost=SHIFT).distance

        seconds, d = best_of(lambda: pdist(padded, vp), 1)
        assert np.array_equal(d, ours["vp", 1][1]), "pdist with vp_distance differs from the matrix"
        row("scipy pdist, callable vp_distance per pair", seconds, "vp")
        step = TAU / 50
        signals = filtered_fast(trains, duration, TAU, step)
        check = filtered(trains[:2], duration, TAU, step)
        assert np.allclose(check, signals[:2], rtol=1e-9, atol=1e-12), "lfilter differs from the recursion"
        seconds, d = best_of(lambda: pdist(signals, "euclidean") * np.sqrt(step / TAU), repeat)
        t_filter, _ = best_of(lambda: filtered_fast(trains, duration, TAU, step), 1)
        exact = ours["vanrossum", 1][1]
        worst = np.max(np.abs(d - exact) / exact)
        row(f"scipy pdist euclidean, filtered (rel. diff {worst:.1e})", seconds, "vanrossum")
        row("  + the filtering", seconds + t_filter, "vanrossum")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="50 trains, 2 000 points")
    args = parser.parse_args()
    rng = np.random.default_rng(2026)
    duration = 10.0
    count = 50 if args.quick else 200
    matrices(poisson_trains(rng, count, 20, duration), duration, 1 if args.quick else 3)
    print("\nthe optimal matching, every pair a candidate (bench_optimal.py)")
    bench_optimal.assignment_table([2000] if args.quick else [2000, 10000])


if __name__ == "__main__":
    main()
