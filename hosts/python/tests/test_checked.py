"""What the package reports through the checked layer: distances are the
direct sums of the matchings returned (no cancellation at large costs,
exactly 0 for an item against itself), the nearest-neighbour distance is
never capped, and the keywords, defaults and metric names are the
library's table and registry."""

import inspect
import math
import re

import numpy as np
import pytest

import pointproto as pp
from pointproto import _batch, _checked, raw
from oracles import direct_sum

X = [[0, 0], [1, 1], [2, 0.5]]
Y = [[0.1, 0.1], [1.5, 1]]


@pytest.mark.parametrize("cost", [1.0, 1e9, 1e15, 1e17])
@pytest.mark.parametrize("distance", [pp.pattern_distance, pp.optimal_distance])
def test_large_costs_keep_every_digit(cost, distance):
    got = distance(X, Y, insert_cost=cost)
    # One point of X is left over at delete cost 1; the pairs cost
    # 0.1 sqrt(2) and sqrt(0.25 + 0) + ... as the direct sum says.
    assert got.distance == direct_sum(X, Y, got.match1, insert_cost=cost)
    assert got.distance == pytest.approx(1.6414213562373097, rel=1e-15)
    metric = "stdist" if distance is pp.pattern_distance else "optimal"
    assert pp.cross_distances([X], [Y], metric=metric, insert_cost=cost)[0, 0] == got.distance
    routine = raw.stdist([tuple(p) for p in X], [tuple(p) for p in Y], insertCost=cost)
    if cost >= 1e15:  # the routine's own summation has lost the digits
        assert abs(routine.dist - got.distance) > 1e-3


def test_an_item_against_itself_is_exactly_zero(rng):
    patterns = [rng.uniform(-3, 3, (int(rng.integers(1, 12)), 2)) for _ in range(12)]
    settings = dict(insert_cost=0.05, delete_cost=0.05, dim_weights=[0.3, 1.7], power=1.5)
    for p in patterns:
        assert pp.pattern_distance(p, p, **settings).distance == 0.0
        assert pp.optimal_distance(p, p, **settings).distance == 0.0
    for metric in ("stdist", "optimal"):
        block = pp.cross_distances(patterns, patterns, metric=metric, **settings)
        assert np.all(np.diag(block) == 0.0) and np.all(block >= 0)
    trains = [np.sort(rng.uniform(0, 5, 20)) for _ in range(5)]
    assert np.all(np.diag(pp.cross_distances(trains, trains, metric="msu")) == 0.0)


def test_the_nearest_neighbour_distance_is_never_capped():
    a = np.arange(3000.0)
    b = a + 0.5
    settings = dict(shift_cost=1e5, unmatched_cost=1e5)
    assert raw.msuDist(list(a), list(b), shiftCost=1e5, unmatchedCost=1e5).dist == 99999999.9
    # Every time shifted by 0.5 at 1e5 a unit: the equal edit distance.
    edit = pp.vp_distance(a, b, shift_cost=1e5, insert_cost=1e5, delete_cost=1e5).distance
    assert edit == 1.5e8
    assert pp.msu_distance(a, b, **settings).distance == edit
    assert pp.pairwise_distances([a, b], metric="msu", **settings)[0, 1] == edit


@pytest.mark.parametrize("n_jobs", [None, 1, 3, -1, -2, -10**6])
def test_n_jobs_counts_as_joblib_does_and_never_changes_the_result(n_jobs, rng):
    trains = [np.sort(rng.uniform(0, 10, int(rng.integers(0, 30)))) for _ in range(40)]
    want = pp.pairwise_distances(trains, shift_cost=3, n_jobs=1)
    assert np.array_equal(pp.pairwise_distances(trains, shift_cost=3, n_jobs=n_jobs), want)
    assert np.array_equal(pp.cross_distances(trains, trains[:7], shift_cost=3, n_jobs=n_jobs),
                          pp.cross_distances(trains, trains[:7], shift_cost=3, n_jobs=1))


def registry_names():
    """The registry's metric names and aliases, read from the library."""
    lib, info = _batch.library(), _batch.MetricInfo()
    names, aliases = [], []
    for k in range(lib.pointproto_metricCount()):
        lib.pointproto_metricInfo(k, info)
        names.append(info.name.decode())
        aliases += info.aliases.decode().split()
    return sorted(names), aliases


def test_the_metric_names_are_the_registrys():
    names, aliases = registry_names()
    assert {"vp", "msu", "stdist", "optimal"} <= set(names) and "pattern" in aliases
    patterns = [np.array([[0.0, 1.0]]), np.array([[1.0, 1.0], [2.0, 0.0]])]
    assert np.array_equal(pp.pairwise_distances(patterns, metric="stdist"),
                          pp.pairwise_distances(patterns, metric="pattern"))
    with pytest.raises(ValueError, match=re.escape(f"metric must be one of {names}")):
        pp.pairwise_distances(patterns, metric="euclid")
    # Every metric of the registry with matrices is a metric of the
    # package's matrices; one without is refused by name.
    trains = [[0.1, 0.5], [0.2], []]
    for name in names + aliases:
        items = trains if _checked.metric(name).trains else patterns
        if name == "multiunit":  # every train as the one unit of a recording
            items = [[t] for t in trains]
        if not _checked.metric(name).has_matrices:
            with pytest.raises(ValueError, match=f"metric {name!r} has no distance matrices"):
                pp.pairwise_distances(items, metric=name)
            continue
        square = pp.pairwise_distances(items, metric=name)
        assert square.shape == (len(items),) * 2 and np.all(np.diag(square) == 0)


# Every keyword of a public function that is a setting of the library's
# table has the table's default: the same number (of the setting's type),
# or None where the library computes it from the input or, for a setting of
# one value per coordinate or per pattern, takes its default for each.
FUNCTIONS = [(pp.vp_distance, "metric", "vp"), (pp.msu_distance, "metric", "msu"),
             (pp.pattern_distance, "metric", "stdist"),
             (pp.optimal_distance, "metric", "optimal"),
             (pp.vanrossum_distance, "metric", "vanrossum"),
             (pp.multiunit_distance, "metric", "multiunit"), (pp.vp_prototype, "builder", "vp"),
             (pp.msu_prototype, "builder", "msu"), (pp.grid_prototype, "builder", "grid"),
             (pp.marginal_prototype, "builder", "marginal")]


@pytest.mark.parametrize("function, kind, name", FUNCTIONS, ids=lambda f: getattr(f, "__name__", f))
def test_keyword_defaults_are_the_tables(function, kind, name):
    table = _checked.table()
    settings = {s.python: s for s in table.settings.values()}
    row = table.metrics[name] if kind == "metric" else table.builders[name]
    taken = [p for p in inspect.signature(function).parameters.values() if p.name in settings]
    assert sorted(p.name for p in taken) == sorted(table.settings[i].python for i in row.settings)
    for p in taken:
        s = settings[p.name]
        if math.isnan(s.default):
            assert p.default is None, p.name
        elif p.default is None:
            assert s.shape != _batch.SHAPE_SCALAR, p.name
        else:
            assert p.default == s.default, p.name
            assert type(p.default) is (bool if s.type == _batch.TYPE_BOOL else
                                       int if s.type == _batch.TYPE_INT else float), p.name


def test_the_version_is_the_headers():
    from pathlib import Path
    import re
    header = (Path(__file__).resolve().parents[3] / "include" / "pointproto.h").read_text()
    assert pp.__version__ == re.search(r'#define POINTPROTO_VERSION "([^"]+)"', header).group(1)


def test_the_packages_setting_ids_are_the_tables():
    table = _checked.table()
    constants = {k: v for k, v in vars(_batch).items() if k.startswith("SETTING_")}
    assert len(constants) == len(table.settings)
    for constant, sid in constants.items():
        words = constant[len("SETTING_"):].lower().split("_")
        assert table.settings[sid].name == words[0] + "".join(w.title() for w in words[1:]), constant
