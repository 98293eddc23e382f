"""The package as scikit-learn, scipy, pandas and neo users call it: the
block of two collections, out=, labelled frames, NaN propagation, row
blocks, sparse neighbour graphs, the transformer in pipelines and grid
searches, and trains files. The oracles are dense: the full matrix,
thresholded, sorted or summed by numpy and scikit-learn."""

import numpy as np
import pytest

import pointproto as pp

sklearn = pytest.importorskip("sklearn")
from sklearn.cluster import DBSCAN  # noqa: E402
from sklearn.neighbors import KNeighborsClassifier  # noqa: E402

from pointproto.sklearn import (TrainDistances, kneighbors_graph, medoid,  # noqa: E402
                                radius_neighbors_graph)


def trains_of(rng, count, most=25):
    return [np.sort(rng.integers(0, 40, int(rng.integers(0, most))) * 0.05)
            for _ in range(count)]


@pytest.fixture
def trains(rng):
    return trains_of(rng, 37)


def test_y_gives_the_cross_block_and_strings_stay_metrics(trains):
    block = pp.pairwise_distances(trains[:5], trains, metric="msu", shift_cost=3)
    assert np.array_equal(block, pp.cross_distances(trains[:5], trains, metric="msu",
                                                    shift_cost=3))
    # The second positional argument of earlier releases was the metric.
    assert np.array_equal(pp.pairwise_distances(trains, "msu"),
                          pp.pairwise_distances(trains, metric="msu"))
    assert np.array_equal(pp.pairwise_distances(collection=trains), pp.pairwise_distances(trains))
    assert np.array_equal(pp.pairwise_distances(trains, "msu", 2, False, True),
                          pp.pairwise_distances(trains, metric="msu", n_jobs=2, condensed=True))
    with pytest.raises(TypeError, match="twice"):
        pp.pairwise_distances(trains, "msu", metric="stdist")


@pytest.mark.parametrize("form", ["square", "condensed", "cross"])
def test_out_receives_the_result(trains, form):
    n = len(trains)
    kwargs = dict(condensed=True) if form == "condensed" else {}
    other = trains[:3] if form == "cross" else None
    want = pp.pairwise_distances(trains, other, shift_cost=2, **kwargs)
    out = np.full(want.shape, -1.0)
    got = pp.pairwise_distances(trains, other, shift_cost=2, out=out, **kwargs)
    assert got is out and np.array_equal(out, want)
    with pytest.raises(ValueError, match="shape"):
        pp.pairwise_distances(trains, other, out=np.empty(n + 1), **kwargs)
    with pytest.raises(TypeError, match="float64"):
        pp.pairwise_distances(trains, other, out=np.empty(want.shape, np.float32), **kwargs)


def test_as_frame_carries_the_labels():
    pd = pytest.importorskip("pandas")
    by_name = {"a": [0.1, 0.5], "b": [0.2], "c": []}
    frame = pp.pairwise_distances(by_name, as_frame=True)
    assert list(frame.index) == list(frame.columns) == ["a", "b", "c"]
    assert np.array_equal(frame.to_numpy(), pp.pairwise_distances(list(by_name.values())))
    df = pd.DataFrame({"label": ["x", "x", "y"], "time": [0.1, 0.3, 0.2]})
    cross = pp.pairwise_distances(df, {"p": [0.2]}, as_frame=True, columns=["time"])
    assert list(cross.index) == ["x", "y"] and list(cross.columns) == ["p"]


@pytest.mark.parametrize("metric", ["vp", "optimal"])
def test_errors_nan_propagates_as_scipy_does(rng, metric):
    if metric == "vp":
        items = trains_of(rng, 8)
        items[2] = np.append(items[2], np.nan)
        items[5] = np.array([np.inf])
    else:
        items = [rng.uniform(0, 1, (int(rng.integers(1, 5)), 2)) for _ in range(8)]
        items[2][0, 1] = np.nan
        items[5][0, 0] = -np.inf
    bad = [2, 5]
    good = [k for k in range(8) if k not in bad]
    with pytest.raises(ValueError):
        pp.pairwise_distances(items, metric=metric)
    square = pp.pairwise_distances(items, metric=metric, errors="nan")
    condensed = pp.pairwise_distances(items, metric=metric, errors="nan", condensed=True)
    clean = pp.pairwise_distances([items[k] for k in good], metric=metric)
    assert np.array_equal(square[np.ix_(good, good)], clean)
    assert np.all(np.isnan(square[bad])) and np.all(np.isnan(square[:, bad]))
    # scipy's condensed form of such a matrix: NaN exactly at the pairs with a bad item.
    expanded = pp.squareform(condensed)
    expanded[bad, bad] = np.nan  # a bad item's own entry is NaN too
    assert np.array_equal(expanded, square, equal_nan=True)
    block = pp.pairwise_distances(items, items[:4], metric=metric, errors="nan")
    assert np.array_equal(block, square[:, :4], equal_nan=True)


def test_errors_nan_in_blocks_graphs_and_the_transformer(rng):
    items = [np.sort(rng.integers(0, 4, int(rng.integers(0, 4))) * 0.5) for _ in range(13)]
    items[3] = np.array([0.5, np.nan])
    items[9] = np.array([np.inf])
    bad, good = [3, 9], [k for k in range(13) if k not in (3, 9)]
    clean = pp.pairwise_distances([items[k] for k in good], shift_cost=1)
    # The matrix with NaN rows and columns for the bad items, the finite
    # entries those of the finite items alone.
    want = np.full((13, 13), np.nan)
    want[np.ix_(good, good)] = clean
    small = 8 * 10 / 2**20  # tiles and blocks of a few items
    nan = dict(shift_cost=1, errors="nan", working_memory=small)
    chunks = np.vstack(list(pp.pairwise_distances_chunked(items, **nan)))
    assert np.array_equal(chunks, want, equal_nan=True)
    transformer = TrainDistances(shift_cost=1, errors="nan")
    assert np.array_equal(transformer.fit_transform(items), want, equal_nan=True)
    assert np.array_equal(transformer.fit(items[:6]).transform(items[6:]), want[6:, :6],
                          equal_nan=True)
    with pytest.raises(ValueError, match="finite"):
        TrainDistances(shift_cost=1).fit(items)
    radius = float(np.median(clean))
    graph = radius_neighbors_graph(items, radius, mode="distance", include_self=True, **nan)
    dense = np.zeros((13, 13))
    dense[np.ix_(good, good)] = sklearn.neighbors.radius_neighbors_graph(
        clean, radius, mode="distance", metric="precomputed", include_self=True).toarray()
    assert np.array_equal(graph.toarray(), dense)
    assert np.all(np.diff(graph.indptr)[bad] == 0)
    for k in (3, 10):
        graph = kneighbors_graph(items, k, mode="distance", **nan)
        at, distances = _dense_kneighbors(clean, k, False)
        # Rows of the finite items: their neighbours among the finite items
        # (renumbered); rows of the others: empty.
        assert np.array_equal(np.diff(graph.indptr), [0 if i in bad else k for i in range(13)])
        assert np.array_equal(graph.indices.reshape(-1, k), np.asarray(good)[at])
        assert np.array_equal(graph.data.reshape(-1, k), distances)
    assert medoid(items, **nan) == good[int(np.argmin(clean.sum(axis=1)))]
    with pytest.raises(ValueError, match="finite"):
        medoid([[np.nan]], errors="nan")


def test_squareform_is_scipys(rng):
    distance = pytest.importorskip("scipy.spatial.distance")
    for n in (0, 1, 2, 7):
        condensed = rng.uniform(0, 1, n * (n - 1) // 2)
        square = distance.squareform(condensed)
        assert np.array_equal(pp.squareform(condensed), square)
        assert np.array_equal(pp.squareform(square), distance.squareform(square))
    stack = rng.uniform(0, 1, (3, 10))
    assert np.array_equal(pp.squareform(stack)[1], distance.squareform(stack[1]))
    assert np.array_equal(pp.squareform(pp.squareform(stack)), stack)
    with pytest.raises(ValueError):
        pp.squareform(np.ones(4))
    with pytest.raises(ValueError, match="symmetric"):
        pp.squareform([[0, 1], [2, 0]])


@pytest.mark.parametrize("settings", [dict(shift_cost=3), dict(shift_cost=3, insert_cost=0.2,
                                                                delete_cost=4)])
@pytest.mark.parametrize("memory", [8 * 37 / 2**20, 8 * 37 * 5 / 2**20, None])
def test_chunks_put_together_are_the_matrix(trains, settings, memory):
    full = pp.pairwise_distances(trains, **settings)
    blocks = list(pp.pairwise_distances_chunked(trains, working_memory=memory, **settings))
    assert np.array_equal(np.vstack(blocks), full)
    if memory is not None:
        assert max(b.shape[0] for b in blocks) == max(1, round(memory * 2**20 / (8 * 37)))
    cross = list(pp.pairwise_distances_chunked(trains, trains[:6], working_memory=memory,
                                               **settings))
    assert np.array_equal(np.vstack(cross), pp.cross_distances(trains, trains[:6], **settings))


def test_chunks_reduce_as_scikit_learns(trains):
    metrics = pytest.importorskip("sklearn.metrics")
    full = pp.pairwise_distances(trains, shift_cost=2)

    def nearest(block, start):
        block = block.copy()
        block[np.arange(len(block)), start + np.arange(len(block))] = np.inf
        return block.argmin(axis=1)

    got = np.concatenate(list(pp.pairwise_distances_chunked(
        trains, reduce_func=nearest, working_memory=8 * 37 * 4 / 2**20, shift_cost=2)))
    want = np.concatenate(list(metrics.pairwise_distances_chunked(
        full, metric="precomputed", reduce_func=nearest)))
    assert np.array_equal(got, want)
    # A silhouette from blocks equals scikit-learn's on the dense matrix.
    labels = np.arange(len(trains)) % 3
    assert metrics.silhouette_score(full, labels, metric="precomputed") == pytest.approx(
        _silhouette(trains, labels), rel=1e-12)


def _silhouette(trains, labels):
    scores = []
    for start_block in [pp.pairwise_distances_chunked(trains, shift_cost=2,
                                                      working_memory=8 * 37 * 3 / 2**20)]:
        start = 0
        for block in start_block:
            for r, row in enumerate(block):
                i = start + r
                same = labels == labels[i]
                a = row[same].sum() / (same.sum() - 1)
                b = min(row[labels == c].mean() for c in set(labels) if c != labels[i])
                scores.append((b - a) / max(a, b))
            start += len(block)
    return float(np.mean(scores))


@pytest.mark.parametrize("mode", ["distance", "connectivity"])
@pytest.mark.parametrize("include_self", [False, True])
def test_radius_graph_is_the_dense_matrix_thresholded(trains, mode, include_self):
    full = pp.pairwise_distances(trains, shift_cost=2)
    radius = float(np.median(full))
    graph = radius_neighbors_graph(trains, radius, mode=mode, include_self=include_self,
                                   shift_cost=2, working_memory=8 * 37 * 4 / 2**20)
    want = sklearn.neighbors.radius_neighbors_graph(
        full, radius, mode=mode, metric="precomputed", include_self=include_self)
    assert graph.format == "csr" and graph.shape == full.shape
    assert np.array_equal(graph.toarray(), want.toarray())
    # Explicit zeros are kept: the same entries, not only the same values.
    assert graph.nnz == ((full <= radius).sum() - (0 if include_self else len(trains)))


def test_dbscan_on_the_graph_is_dbscan_on_the_matrix(rng):
    # Three groups of trials around different burst times, and noise.
    groups = [np.sort(np.concatenate([c + rng.normal(0, 0.01, 6), rng.uniform(0, 1, 2)]))
              for c in (0.2, 0.5, 0.8) for _ in range(15)]
    items = groups + trains_of(rng, 10, 8)
    eps = 3.0
    full = pp.pairwise_distances(items, shift_cost=20)
    dense = DBSCAN(eps=eps, min_samples=4, metric="precomputed").fit_predict(full)
    sparse = DBSCAN(eps=eps, min_samples=4, metric="precomputed").fit_predict(
        radius_neighbors_graph(items, eps, mode="distance", shift_cost=20, working_memory=8 * 55 * 7 / 2**20))
    assert np.array_equal(dense, sparse) and len(set(dense) - {-1}) >= 3
    from sklearn.pipeline import Pipeline
    pipeline = Pipeline([("d", TrainDistances(metric="vp", shift_cost=20)),
                                          ("c", DBSCAN(eps=eps, min_samples=4,
                                                       metric="precomputed"))])
    assert np.array_equal(pipeline.fit_predict(items), dense)


@pytest.mark.parametrize("k", [1, 4])
def test_kneighbors_graph_is_the_dense_matrix_sorted(rng, k):
    items = [np.sort(rng.uniform(0, 2, int(rng.integers(1, 12)))) for _ in range(30)]
    full = pp.pairwise_distances(items, shift_cost=2.5)
    for mode in ("connectivity", "distance"):
        graph = kneighbors_graph(items, k, mode=mode, shift_cost=2.5,
                                 working_memory=8 * 30 * 4 / 2**20)
        want = sklearn.neighbors.kneighbors_graph(full, k, mode=mode, metric="precomputed")
        assert graph.format == "csr"
        assert np.array_equal(graph.toarray(), want.toarray())  # no ties among uniform times
    with pytest.raises(ValueError, match="n_neighbors"):
        kneighbors_graph(items, 30)


def _dense_kneighbors(full, k, include_self):
    """The k nearest of every row of the dense matrix: a stable argsort, so
    ties go to the lower index."""
    n = len(full)
    rows = full.copy()
    if not include_self:
        rows[np.arange(n), np.arange(n)] = np.inf
    at = np.argsort(rows, axis=1, kind="stable")[:, :k]
    return at, np.take_along_axis(full, at, axis=1)


@pytest.mark.parametrize("metric", ["vp", "msu"])
def test_kneighbors_graph_keeps_the_tie_rule_on_every_tiling(rng, metric):
    # Times on a coarse grid and at most three spikes: equal trains, empty
    # trains and equal distances everywhere.
    items = [np.sort(rng.integers(0, 4, int(rng.integers(0, 4))) * 0.5) for _ in range(23)]
    full = pp.pairwise_distances(items, metric=metric, shift_cost=1)
    assert len(np.unique(full)) < 12
    for include_self in (False, True):
        for k in (1, 5, 22):
            want_at, want = _dense_kneighbors(full, k, include_self)
            # Tiles of side 1, 3, 7 and one tile for all.
            for memory in (8, 8 * 9, 8 * 50, 2**20):
                graph = kneighbors_graph(items, k, metric=metric, mode="distance",
                                         include_self=include_self, shift_cost=1,
                                         working_memory=memory / 2**20)
                assert np.array_equal(graph.indptr, np.arange(24) * k)
                assert np.array_equal(graph.indices.reshape(-1, k), want_at)
                assert np.array_equal(graph.data.reshape(-1, k), want)


def _marked_cases(rng):
    """(metric, collection, settings with its marks) on a coarse grid (ties)."""
    units = [[np.sort(rng.integers(0, 5, int(rng.integers(0, 4))) * 0.5) for _ in range(2)]
             for _ in range(17)]
    flat = [np.concatenate(item) for item in units]
    of = [np.repeat(["a", "b"], [len(t) for t in item]) for item in units]
    patterns = [rng.integers(0, 3, (int(rng.integers(0, 4)), 2)) * 0.5 for _ in range(17)]
    marks = [rng.integers(0, 2, len(p)) for p in patterns]
    return [
        ("multiunit", units, dict(shift_cost=1, label_cost=0.5)),
        ("multiunit", flat, dict(units=of, shift_cost=1, label_cost=0.5)),
        ("vanrossum", flat, dict(units=of, time_constant=0.5, unit_mixing=0.5)),
        ("optimal", patterns, dict(marks=marks, label_cost=0.25)),
    ]


def test_marked_graphs_and_medoid_are_the_marked_matrix(rng):
    for metric, items, settings in _marked_cases(rng):
        full = pp.pairwise_distances(items, metric=metric, **settings)
        if metric != "multiunit":
            # The marks change the matrix: graphs that dropped them would
            # not agree with it.
            plain = {k: v for k, v in settings.items()
                     if k not in ("units", "marks", "unit_mixing", "label_cost")}
            assert not np.array_equal(full, pp.pairwise_distances(items, metric=metric, **plain))
        tiles = dict(metric=metric, working_memory=8 * 16 / 2**20, **settings)
        radius = float(np.median(full))
        graph = radius_neighbors_graph(items, radius, mode="distance", **tiles)
        want = sklearn.neighbors.radius_neighbors_graph(full, radius, mode="distance",
                                                        metric="precomputed")
        assert np.array_equal(graph.toarray(), want.toarray()), metric
        want_at, want_d = _dense_kneighbors(full, 4, False)
        graph = kneighbors_graph(items, 4, mode="distance", **tiles)
        assert np.array_equal(graph.indices.reshape(-1, 4), want_at), metric
        assert np.array_equal(graph.data.reshape(-1, 4), want_d), metric
        assert medoid(items, **tiles) == int(np.argmin(full.sum(axis=1)))


def test_marked_transformer_in_a_pipeline(rng):
    from sklearn.pipeline import Pipeline
    metric, units, settings = _marked_cases(rng)[0]
    transformer = TrainDistances(metric=metric, **settings)
    full = pp.pairwise_distances(units, metric=metric, **settings)
    assert np.array_equal(transformer.fit_transform(units), full)
    assert np.array_equal(transformer.fit(units[:9]).transform(units[9:]),
                          pp.cross_distances(units[9:], units[:9], metric=metric, **settings))
    # Two groups of two-unit trials, the units' bursts swapped between them:
    # only the units tell them apart.
    burst = [[np.sort(c + rng.normal(0, 0.01, 5)), np.sort(1 - c + rng.normal(0, 0.01, 5))]
             for c in (0.2, 0.8) for _ in range(12)]
    pipeline = Pipeline([("d", TrainDistances(metric="multiunit", shift_cost=20)),
                         ("c", DBSCAN(eps=2, min_samples=3, metric="precomputed"))])
    found = pipeline.fit_predict(burst)
    assert np.array_equal(found, np.repeat([0, 1], 12))
    assert np.array_equal(found, DBSCAN(eps=2, min_samples=3, metric="precomputed").fit_predict(
        radius_neighbors_graph(burst, 2, metric="multiunit", mode="distance", shift_cost=20)))
    # The units of neo trains by the name of their array annotation.
    neo = pytest.importorskip("neo")
    trains = [neo.SpikeTrain(np.concatenate(item), units="s", t_stop=2,
                             array_annotations={"unit": np.repeat([0, 1], [5, 5])})
              for item in burst]
    by_name = TrainDistances(metric="multiunit", shift_cost=20, units="unit")
    assert np.array_equal(by_name.fit_transform(trains),
                          pp.pairwise_distances(burst, metric="multiunit", shift_cost=20))
    segment = neo.Segment()
    segment.spiketrains.extend(trains)
    assert np.array_equal(pp.pairwise_distances(segment, metric="multiunit", units="unit",
                                                shift_cost=20), by_name.fit_transform(trains))
    with pytest.raises(TypeError, match="annotation"):
        TrainDistances(metric="multiunit", units=[[0]] * 24).fit(burst)


def test_medoid_is_the_least_row_sum(trains):
    full = pp.pairwise_distances(trains, metric="msu", shift_cost=2)
    sums = full.sum(axis=1)
    got = medoid(trains, metric="msu", shift_cost=2, working_memory=8 * 37 * 2 / 2**20)
    # The least sum (the sums are taken in another order: equal to rounding).
    assert sums[got] <= sums.min() * (1 + 1e-12)
    spread = [np.sort(np.random.default_rng(k).uniform(0, 1, 6)) for k in range(25)]
    full = pp.pairwise_distances(spread, shift_cost=3)
    assert medoid(spread, shift_cost=3, working_memory=8 * 25 * 3 / 2**20) == \
        int(np.argmin(full.sum(axis=1)))
    with pytest.raises(ValueError, match="empty"):
        medoid([])


def test_transformer_in_grid_search_and_clone(rng):
    from sklearn.base import clone
    from sklearn.model_selection import GridSearchCV
    from sklearn.pipeline import Pipeline
    # Two classes that differ in the timing of a burst, not the count:
    # a shift cost near 0 cannot tell them apart.
    items = [np.sort(c + rng.normal(0, 0.02, 5)) for c in (0.3, 0.7) for _ in range(20)]
    labels = np.repeat([0, 1], 20)
    estimator = Pipeline([("d", TrainDistances()), ("knn", KNeighborsClassifier(
        n_neighbors=3, metric="precomputed"))])
    search = GridSearchCV(estimator, {"d__shift_cost": [0.0, 20.0]}, cv=4).fit(items, labels)
    assert search.best_params_ == {"d__shift_cost": 20.0} and search.best_score_ == 1.0
    copy = clone(TrainDistances(metric="msu", shift_cost=3, n_jobs=2))
    assert copy.get_params()["shift_cost"] == 3 and copy.get_params()["metric"] == "msu"
    fitted = TrainDistances(shift_cost=2).fit(items[:10])
    assert np.array_equal(fitted.transform(items[10:13]),
                          pp.cross_distances(items[10:13], items[:10], shift_cost=2))
    with pytest.raises(ValueError, match="shift_cost"):
        TrainDistances(shift_cost=-1).fit(items)
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"label": np.repeat(np.arange(10), 5),
                          "time": np.concatenate(items[:10])})
    assert np.array_equal(TrainDistances(shift_cost=2).fit_transform(frame),
                          pp.pairwise_distances(items[:10], shift_cost=2))


# The checks of sklearn.utils.estimator_checks that apply to a transformer
# of collections (a numeric 2-D array is a collection of equal-length
# trains, one per row). Those left out ask for what a collection has not:
# a count of features that transform must keep (n_features_in_), a
# "Reshape your data" message, sparse or complex feature matrices, an
# error on an empty collection (empty collections are accepted).
APPLICABLE = {
    "check_no_attributes_set_in_init", "check_estimators_dtypes", "check_fit_score_takes_y",
    "check_estimators_fit_returns_self", "check_pipeline_consistency",
    "check_estimators_nan_inf", "check_estimators_overwrite_params", "check_estimators_pickle",
    "check_transformer_preserve_dtypes", "check_transformers_unfitted",
    "check_parameters_default_constructible", "check_methods_sample_order_invariance",
    "check_methods_subset_invariance", "check_fit2d_1sample", "check_fit2d_1feature",
    "check_get_params_invariance", "check_set_params", "check_dict_unchanged",
    "check_dont_overwrite_parameters", "check_fit_idempotent", "check_fit_check_is_fitted",
    "check_fit1d", "check_estimator_sparse_data",
}


def test_transformer_passes_the_estimator_checks_that_apply():
    import warnings
    checks = pytest.importorskip("sklearn.utils.estimator_checks")
    ran = set()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for estimator, check in checks.check_estimator(TrainDistances(), generate_only=True):
            name = getattr(check, "func", check).__name__
            if name in APPLICABLE:
                check(estimator)
                ran.add(name)
    assert ran == APPLICABLE


def test_neo_segments_blocks_and_align():
    neo = pytest.importorskip("neo")
    pq = pytest.importorskip("quantities")
    first = neo.SpikeTrain([0.1, 0.5] * pq.s, t_start=0 * pq.s, t_stop=1 * pq.s)
    sliced = neo.SpikeTrain([10.2, 10.6] * pq.s, t_start=10 * pq.s, t_stop=11 * pq.s)
    segment = neo.Segment()
    segment.spiketrains.extend([first, sliced])
    block = neo.Block()
    block.segments.append(segment)
    other = neo.Segment()
    other.spiketrains.append(neo.SpikeTrain([0.3] * pq.s, t_stop=1 * pq.s))
    block.segments.append(other)
    kept = pp.pairwise_distances(segment, shift_cost=1)
    assert kept[0, 1] == 4.0  # t_start kept: 10.1 s apart, cheaper to delete and insert
    aligned = pp.pairwise_distances(segment, shift_cost=1, align="start")
    assert aligned[0, 1] == pytest.approx(0.2, rel=1e-12)
    assert pp.pairwise_distances(block, align="start").shape == (3, 3)
    with pytest.raises(ValueError, match="align"):
        pp.pairwise_distances(segment, align="stop")


def _windowed(times, ends, tau):
    """The square matrix of van Rossum distances pair by pair, each pair
    on its own window ends (the earlier item first, as the matrices)."""
    n = len(times)
    out = np.zeros((n, n))
    for i in range(n):
        for j in range(i + 1, n):
            out[i, j] = out[j, i] = pp.vanrossum_distance(
                times[i], times[j], time_constant=tau, time_stop=(ends[i], ends[j])).distance
    return out


def test_vanrossum_windows_from_neo_trains():
    neo = pytest.importorskip("neo")
    pq = pytest.importorskip("quantities")
    rng = np.random.default_rng(7)
    trains, times, starts, stops = [], [], [], []
    for k in range(11):
        start = [0.0, 2.0, 10.0][k % 3]
        length = [0.5, 1.0, 0.75][k % 2]
        t = np.sort(start + rng.integers(0, 8, int(rng.integers(0, 5))) * length / 8)
        unit = "ms" if k % 4 == 1 else "s"  # rescaled to the first train's unit, s
        scale = 1000.0 if unit == "ms" else 1.0
        trains.append(neo.SpikeTrain(t * scale, units=unit, t_start=start * scale,
                                     t_stop=(start + length) * scale))
        times.append(trains[-1].rescale("s").magnitude - (trains[-1].t_start.rescale("s")
                                                            .magnitude))
        starts.append(float(trains[-1].t_start.rescale("s")))
        stops.append(float(trains[-1].t_stop.rescale("s")))
    ends = np.subtract(stops, starts)
    tau = 0.25
    want = _windowed(times, ends, tau)
    vr = dict(metric="vanrossum", time_constant=tau, align="start")
    segment = neo.Segment()
    segment.spiketrains.extend(trains[:6])
    block = neo.Block()
    block.segments.append(segment)
    rest = neo.Segment()
    rest.spiketrains.extend(trains[6:])
    block.segments.append(rest)
    for collection in (trains, block):
        assert np.array_equal(pp.pairwise_distances(collection, **vr), want)
    assert np.array_equal(pp.pairwise_distances(segment, **vr), want[:6, :6])
    assert np.array_equal(pp.pairwise_distances(trains, condensed=True, **vr),
                          pp.squareform(want))
    # The blocks: each item keeps its own end, whatever block it is in.
    across = pp.pairwise_distances(trains[:4], trains[4:], **vr)
    assert np.array_equal(across, want[:4, 4:])
    assert np.array_equal(pp.cross_distances(trains[:4], trains[4:], **vr), across)
    chunks = list(pp.pairwise_distances_chunked(trains, working_memory=8 * 20 / 2**20, **vr))
    assert len(chunks) > 2 and np.array_equal(np.vstack(chunks), want)
    small = dict(working_memory=8 * 10 / 2**20, **vr)
    radius = float(np.median(want))
    assert np.array_equal(radius_neighbors_graph(trains, radius, mode="distance", **small)
                          .toarray(), np.where((want <= radius) & (want > 0), want, 0))
    at, distances = _dense_kneighbors(want, 3, False)
    graph = kneighbors_graph(trains, 3, mode="distance", **small)
    assert np.array_equal(graph.indices.reshape(-1, 3), at)
    assert np.array_equal(graph.data.reshape(-1, 3), distances)
    assert medoid(trains, **small) == int(np.argmin(want.sum(axis=1)))
    transformer = TrainDistances(metric="vanrossum", time_constant=tau, align="start")
    assert np.array_equal(transformer.fit_transform(trains), want)
    assert np.array_equal(transformer.fit(trains[4:]).transform(trains[:4]), want[:4, 4:])
    # Without align, the ends are the t_stop as they are, in absolute time.
    absolute = [t.rescale("s").magnitude for t in trains]
    assert np.array_equal(pp.pairwise_distances(trains, metric="vanrossum", time_constant=tau),
                          _windowed(absolute, stops, tau))
    # The pair function takes the t_stop of neo trains as the matrices do.
    absolute_pair = pp.pairwise_distances(trains[:2], metric="vanrossum", time_constant=tau)
    assert pp.vanrossum_distance(trains[0], trains[1], tau).distance == absolute_pair[0, 1]
    assert pp.vanrossum_distance(trains[0], times[1], tau, time_stop=np.inf).distance == \
        pp.vanrossum_distance(absolute[0], times[1], tau).distance
    # time_stop given wins over t_stop: an end before some spikes, one for
    # every train, one per train, and a pair with Y (None: that side's t_stop).
    early = np.full(11, 0.3)
    assert np.array_equal(pp.pairwise_distances(trains, time_stop=0.3, **vr),
                          _windowed(times, early, tau))
    assert np.array_equal(TrainDistances(metric="vanrossum", time_constant=tau, align="start",
                                         time_stop=0.3).fit_transform(trains),
                          _windowed(times, early, tau))
    own = ends * 0.5
    assert np.array_equal(pp.pairwise_distances(trains, time_stop=own, **vr),
                          _windowed(times, own, tau))
    assert np.array_equal(kneighbors_graph(trains, 10, mode="distance", time_stop=own,
                                           **small).toarray(), _windowed(times, own, tau))
    mixed = pp.pairwise_distances(trains[:4], trains[4:], time_stop=(own[:4], None), **vr)
    assert np.array_equal(mixed, _windowed(times, np.concatenate([own[:4], ends[4:]]),
                                           tau)[:4, 4:])
    # Plain arrays have no window: the whole line, the bits of time_stop=inf.
    plain = pp.pairwise_distances(times, metric="vanrossum", time_constant=tau)
    assert np.array_equal(plain, _windowed(times, np.full(11, np.inf), tau))
    with pytest.raises(ValueError, match="window ends"):
        pp.pairwise_distances(trains, time_stop=own[:3], **vr)
    with pytest.raises(TypeError, match="time_stop"):
        pp.pairwise_distances(times, time_stop=1.0)
    with pytest.raises(TypeError, match="one window end"):
        TrainDistances(metric="vanrossum", time_stop=own).fit(trains)
    # The cluster's tiles carry no window per train: refused, not the whole line.
    pytest.importorskip("distributed")
    import pointproto.distributed as ppd
    for given in (dict(), dict(time_stop=own)):
        with pytest.raises(ValueError, match="window end per train"):
            ppd.pairwise_distances(trains, metric="vanrossum", **given)


@pytest.mark.parametrize("blank, want", [
    ("skip", [[0.1, 0.5, 0.9], [0.2, 0.4], [], [1.5]]),
    ("empty", [[0.1, 0.5, 0.9], [], [0.2, 0.4], [], [], [], [1.5]]),
])
def test_trains_files_read_as_the_command_does(tmp_path, blank, want):
    path = tmp_path / "spikes.txt"
    path.write_text("# two trials\n0.1 0.5,0.9\n\n0.2\t0.4\n\n-\n\n1.5\n")
    got = pp.load_trains(path, blank=blank)
    assert [t.tolist() for t in got] == want
    # Saved and read back: the same times to the bit, whatever the blank rule.
    times = [np.array([0.1 + 1e-17, 1 / 3, 2.5e-300]), np.empty(0), np.array([7.0])]
    pp.save_trains(tmp_path / "out.txt", times)
    again = pp.load_trains(tmp_path / "out.txt", blank=blank)
    assert [t.tolist() for t in again] == [t.tolist() for t in times]


@pytest.mark.parametrize("text, kwargs, match", [
    ("0.1 x\n", {}, "'x' is not a time"),
    ("0.1 nan\n", {}, "not finite"),
    ("0.1 2.0\n", dict(edges=(0, 1)), "outside edges"),
    ("0.1\n", dict(blank="keep"), "blank"),
])
def test_trains_files_refused(tmp_path, text, kwargs, match):
    path = tmp_path / "bad.txt"
    path.write_text(text)
    with pytest.raises(ValueError, match=match):
        pp.load_trains(path, **kwargs)


BOUNDED = """
import resource
import numpy as np
import pointproto as pp
from pointproto import _memory
from pointproto.sklearn import kneighbors_graph, radius_neighbors_graph

resource.setrlimit(resource.RLIMIT_AS, (_memory._mapped() + 2**28, resource.RLIM_INFINITY))
trains = [[float(k)] for k in range(6000)]  # the matrix: 288 MB, past the limit
try:
    pp.pairwise_distances(trains, n_jobs=2)
    print("computed")
except MemoryError:
    print("refused")
graph = radius_neighbors_graph(trains, 1.5, mode="distance", n_jobs=2, working_memory=16)
# One spike at every whole time: only the next and previous times are within 1.5.
print(graph.nnz == 2 * 5999, np.array_equal(graph.indices[:3], [1, 0, 2]),
      bool(np.all(graph.data == 1.0)))
# The two nearest: the next and previous times, else the lowest index at 2.
near = kneighbors_graph(trains, 2, mode="distance", n_jobs=2, working_memory=16)
print(np.array_equal(near.indices[:6], [1, 2, 0, 2, 1, 3]),
      np.array_equal(near.data[:6], [1, 2, 1, 1, 1, 1]))
"""


def test_graphs_need_no_room_for_the_matrix():
    import os
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", BOUNDED], capture_output=True, text=True,
                          timeout=120, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["refused", "True", "True", "True", "True", "True"]
