"""Distance matrices: every entry is the single routine on that pair in that
order, whatever n_jobs; the condensed form is scipy's; progress shows."""

import re

import numpy as np
import pytest

import pointproto as pp
from pointproto import _progress, raw


def trains(rng, count, most=12):
    return [np.sort(rng.integers(0, 20, rng.integers(0, most + 1)) * 0.5) for _ in range(count)]


def patterns(rng, count, dims=2, most=6):
    return [rng.integers(0, 4, (rng.integers(0, most + 1), dims)).astype(float) for _ in range(count)]


PATTERN = dict(insert_cost=1.5, delete_cost=2.0, dim_weights=[1.0, 0.5], dim_kinds=[1, 0], power=1.0,
               tolerance=0.0, search_depth=1, greedy_only=False)


def single(metric, a, b, settings):
    """The routine one to one on one pair, a first."""
    if metric == "optimal":
        return pp.optimal_distance(a, b, **settings).distance
    if metric == "vp":
        return raw.vpAlg(list(a), list(b), shiftCost=settings["shift_cost"]).dist
    if metric == "msu":
        return raw.msuDist(list(a), list(b), shiftCost=settings["shift_cost"]).dist
    s = settings
    return raw.stdist([tuple(p) for p in a], [tuple(p) for p in b], insertCost=s["insert_cost"],
                      deleteCost=s["delete_cost"], dimWeights=s["dim_weights"], dimKinds=s["dim_kinds"],
                      power=s["power"], tolerance=s["tolerance"], searchDepth=s["search_depth"],
                      greedyOnly=int(s["greedy_only"])).dist


OPTIMAL = dict(insert_cost=1.5, delete_cost=2.0, dim_weights=[1.0, 0.5], dim_kinds=[1, 0], power=1.0)


def collection_of(metric, rng, count):
    if metric in ("vp", "msu"):
        return trains(rng, count), {"shift_cost": 1.5}
    return patterns(rng, count), PATTERN if metric == "pattern" else OPTIMAL


@pytest.mark.parametrize("metric", ["vp", "msu", "pattern", "optimal"])
def test_entries_are_the_single_routine_whatever_n_jobs(metric, rng):
    items, settings = collection_of(metric, rng, 23)
    square = pp.pairwise_distances(items, metric=metric, **settings)
    n = len(items)
    for i in range(n):
        assert square[i, i] == 0
        for j in range(i + 1, n):
            want = single(metric, items[i], items[j], settings)
            assert square[i, j].tobytes() == np.float64(want).tobytes(), (i, j)
            assert square[j, i] == square[i, j]
    condensed = pp.pairwise_distances(items, metric=metric, condensed=True, **settings)
    for jobs in (4, -1):
        assert np.array_equal(pp.pairwise_distances(items, metric=metric, n_jobs=jobs, **settings),
                              square)
        assert np.array_equal(pp.pairwise_distances(items, metric=metric, n_jobs=jobs, condensed=True,
                                                    **settings), condensed)
    others, _ = collection_of(metric, rng, 7)
    block = pp.cross_distances(items, others, metric=metric, **settings)
    assert block.shape == (n, 7)
    for i in range(n):
        for j in range(7):
            assert block[i, j].tobytes() == np.float64(single(metric, items[i], others[j],
                                                               settings)).tobytes()
    assert np.array_equal(pp.cross_distances(items, others, metric=metric, n_jobs=4, **settings), block)
    assert np.array_equal(pp.cross_distances(items, others, metric=metric, rows=(5, 9), **settings),
                          block[5:9])


def test_condensed_form_is_scipys(rng):
    distance = pytest.importorskip("scipy.spatial.distance")
    hierarchy = pytest.importorskip("scipy.cluster.hierarchy")
    items = trains(rng, 15)
    condensed = pp.pairwise_distances(items, shift_cost=2, condensed=True)
    square = pp.pairwise_distances(items, shift_cost=2)
    assert np.array_equal(distance.squareform(condensed), square)
    assert np.array_equal(distance.squareform(square), condensed)
    assert hierarchy.linkage(condensed, method="average").shape == (14, 4)


def test_points_with_labels_and_small_collections(rng):
    items = trains(rng, 6)
    keys = ["a", ("b", 1), 3, "d", 5.5, "f"]
    points = np.concatenate(items)
    labels = [keys[p] for p, t in enumerate(items) for _ in t]
    order = rng.permutation(points.size)
    got = pp.pairwise_distances(points=points[order], labels=[labels[k] for k in order],
                                label_order=keys)
    assert np.array_equal(got, pp.pairwise_distances(items))
    by_key = dict(zip(keys, items))
    assert np.array_equal(pp.pairwise_distances(by_key), pp.pairwise_distances(items))
    assert pp.vp_prototype(by_key).patterns == keys
    assert pp.pairwise_distances([]).shape == (0, 0)
    assert pp.pairwise_distances([[1.0]]).tolist() == [[0.0]]
    assert pp.pairwise_distances([[1.0]], condensed=True).shape == (0,)
    assert pp.cross_distances([], [[1.0]]).shape == (0, 1)


def test_progress_with_tqdm_and_without(rng, capsys, monkeypatch):
    items = trains(rng, 30)
    quiet = pp.pairwise_distances(items)
    assert capsys.readouterr().err == ""
    assert np.array_equal(pp.pairwise_distances(items, progress=True, n_jobs=2), quiet)
    assert "pairwise_distances" in capsys.readouterr().err
    monkeypatch.setattr(_progress, "_tqdm", None)
    assert np.array_equal(pp.pairwise_distances(items, progress=True), quiet)
    assert "pairwise_distances: 435/435" in capsys.readouterr().err
    r = pp.vp_prototype(items[:5], progress=True)
    assert r.prototype.tolist() == pp.vp_prototype(items[:5]).prototype.tolist()
    # The steps of the build, finished at the end.
    assert re.search(r"vp_prototype: (\d+)/\1\n", capsys.readouterr().err)


def test_ctrl_c_during_a_matrix_reaches_the_caller(rng, monkeypatch):
    # The progress report raises KeyboardInterrupt as Ctrl-C would: the
    # callback asks the batch run to stop and the interrupt is raised again
    # in the caller, however far the run had got.
    reports = []

    class Interrupting:
        n = 0

        def update(self, n=1):
            reports.append(n)
            raise KeyboardInterrupt

        def close(self):
            pass

    items = [np.sort(rng.uniform(0, 10, 200)) for _ in range(120)]
    monkeypatch.setattr(_progress, "bar", lambda *args, **kwargs: Interrupting())
    for jobs in (1, 4):
        with pytest.raises(KeyboardInterrupt):
            pp.pairwise_distances(items, shift_cost=20, progress=True, n_jobs=jobs)
    assert reports


@pytest.mark.parametrize("n", [1, 2, 3, 4, 7, 64, 101])
def test_the_square_is_spread_in_place_as_squareform_makes_it(n, rng):
    distance = pytest.importorskip("scipy.spatial.distance")
    from pointproto import matrices
    condensed = rng.uniform(0.5, 9, n * (n - 1) // 2)
    square = np.full((n, n), np.nan)
    square.reshape(-1)[:condensed.size] = condensed
    assert np.array_equal(matrices._spread(square), distance.squareform(condensed))


def test_the_peak_memory_of_a_square_matrix_is_the_matrix(rng):
    # The condensed and the square form are never both held.
    tracemalloc = pytest.importorskip("tracemalloc")
    items = [np.sort(rng.uniform(0, 10, 3)) for _ in range(600)]
    tracemalloc.start()
    try:
        square = pp.pairwise_distances(items, shift_cost=2)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert square.nbytes <= peak < 1.15 * square.nbytes
