"""The tile plans of pointproto.distributed (square tiles: every pair in
exactly one tile, largest first, bands of equal widths; the balanced plan:
every pair once, largest first, bounded pieces, finer at the end), the
threaded matrix bit for bit from every plan, a run whose fetch of a
finished tile fails on a closed connection (it ends with the one-machine
matrix instead of waiting for ever), a run whose collection is lost with
the only worker holding it, and the first pieces that carry their own items
(the whole collection's block bit for bit, one a thread within a budget,
any number of them, run again when their worker is lost). Skipped without
dask.distributed."""

import logging
import threading

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")
import dask  # noqa: E402  (installed with distributed)

import pointproto as pp  # noqa: E402
from pointproto import distributed as ppd  # noqa: E402

pytestmark = pytest.mark.distributed


def pairs_of(tile):
    r0, r1, c0, c1 = tile
    return (r1 - r0) * (r1 - r0 - 1) // 2 if (r0, r1) == (c0, c1) else (r1 - r0) * (c1 - c0)


@pytest.mark.parametrize("n, size", [
    (1, 1), (2, 1), (7, 3), (45, 8), (300, 75), (1000, 167), (2000, 250), (2001, 250), (513, 512),
])
def test_every_pair_is_in_exactly_one_tile_largest_first(n, size):
    tiles = ppd._tiles(n, size)
    covered = np.zeros((n, n), np.int64)
    for r0, r1, c0, c1 in tiles:
        assert 0 <= r0 < r1 <= n and 0 <= c0 < c1 <= n and r0 <= c0
        assert r1 - r0 <= size and c1 - c0 <= size
        # A tile on the diagonal is square; the others lie above it.
        assert (r0, r1) == (c0, c1) or r1 <= c0
        covered[r0:r1, c0:c1] += 1
    upper = np.triu_indices(n, 1)
    assert (covered[upper] == 1).all()
    # Task keys are made from the corners: no two tiles share them.
    assert len(set(tiles)) == len(tiles)
    sizes = [pairs_of(t) for t in tiles]
    assert sizes == sorted(sizes, reverse=True)
    # Bands of equal widths: no sliver of a band at the end.
    widths = {r1 - r0 for r0, r1, c0, c1 in tiles} | {c1 - c0 for r0, r1, c0, c1 in tiles}
    assert max(widths) - min(widths) <= 1


def cost_of(piece, sizes):
    """A piece's work by brute force over its pairs: (points + 1) (points + 1)."""
    r0, r1, c0, c1 = piece
    w = np.asarray(sizes, dtype=np.float64) + 1
    if (r0, r1) == (c0, c1):
        return sum(w[i] * w[j] for i in range(r0, r1) for j in range(i + 1, r1))
    return w[r0:r1].sum() * w[c0:c1].sum()


def uneven(n, seed):
    rng = np.random.default_rng(seed)
    sizes = rng.integers(0, 120, n)
    sizes[rng.integers(0, n, max(n // 10, 1))] = 0     # empty trains
    sizes[rng.integers(0, n)] = 5000                   # one long train
    return sizes


@pytest.mark.parametrize("sizes, workers", [
    ([], 8), ([7], 8), ([3, 0], 8), ([0, 0, 0], 2), ([5, 9, 2], 1),
    ([100] * 2000, 8), ([100] * 2000, 15), ([20] * 301, 3),
    (uneven(400, 1), 8), (uneven(97, 2), 4), (uneven(1000, 3), 1),
    (list(range(600)), 8), (list(range(600))[::-1], 6),
])
def test_the_balanced_plan_covers_every_pair_once_largest_first(sizes, workers):
    n = len(sizes)
    plan = ppd._plan(np.asarray(sizes, np.int64), workers)
    covered = np.zeros((n, n), np.int64)
    for r0, r1, c0, c1 in plan:
        assert (r0, r1) == (c0, c1) or (0 <= r0 < r1 <= c0 < c1 <= n)
        assert pairs_of((r0, r1, c0, c1)) > 0, "a task without a pair"
        assert (r1 - r0) * (c1 - c0) <= ppd._MOST_ENTRIES
        if (r0, r1) == (c0, c1):  # a triangle: its pairs i < j
            covered[r0:r1, c0:c1] += np.triu(np.ones((r1 - r0,) * 2, np.int64), 1)
        else:
            covered[r0:r1, c0:c1] += 1
    assert (covered == np.triu(np.ones((n, n), np.int64), 1)).all()
    costs = [cost_of(p, sizes) for p in plan]
    assert costs == sorted(costs, reverse=True)
    if n < 2:
        assert plan == []
        return
    share = cost_of((0, n, 0, n), sizes) / workers
    # No piece above 1/_FIRST of a worker's share (or the least work of a task) by
    # more than the one row or column that reaches it (a long train's can be
    # larger than the share).
    w = np.asarray(sizes, dtype=np.float64) + 1
    for (r0, r1, c0, c1), cost in zip(plan, costs):
        reach = w.max() * max(w[r0:r1].sum(), w[c0:c1].sum())
        assert cost <= max(share / ppd._FIRST, ppd._LEAST_CELLS) + reach
    if n >= 100:
        # Finer at the end, and not a task per handful of pairs.
        assert costs[-1] <= max(share / 16, 2 * ppd._LEAST_CELLS)
        assert len(plan) <= 12 * workers + n ** 0.5
    # A small matrix is not cut into tiles of less work than a task costs
    # (but for the rest of a band, one each).
    assert len(plan) <= 2 * sum(costs) / ppd._LEAST_CELLS + 3


def test_no_balanced_piece_exceeds_the_entry_bound(monkeypatch):
    monkeypatch.setattr(ppd, "_MOST_ENTRIES", 64)
    n = 300
    plan = ppd._plan(np.full(n, 3), 2)
    covered = np.zeros((n, n), np.int64)
    for r0, r1, c0, c1 in plan:
        assert (r1 - r0) * (c1 - c0) <= 64
        covered[r0:r1, c0:c1] += 1
    assert (covered[np.triu_indices(n, 1)] == 1).all()


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0", silence_logs=logging.ERROR) as cluster:
        with distributed.Client(cluster) as c:
            yield c


def test_default_plan_gives_the_one_machine_matrix(client, rng):
    items = [np.sort(rng.integers(0, 300, rng.integers(0, 40)) * 0.5) for _ in range(130)]
    want = pp.pairwise_distances(items, shift_cost=3)
    assert np.array_equal(ppd.pairwise_distances(items, client=client, shift_cost=3), want)


def test_a_fetch_failing_on_a_closed_connection_is_asked_again(client, rng, monkeypatch):
    # With several clusters alive in one process, fetching a finished tile
    # may fail on a connection closed under it while the worker still holds
    # the block; the run then went on waiting for that tile for ever. Here
    # the first fetch fails so, and the run must end (within a bound) with
    # the right matrix.
    items = [np.sort(rng.integers(0, 200, rng.integers(5, 30)) * 0.25) for _ in range(60)]
    want = pp.pairwise_distances(items, shift_cost=2)
    real = client._gather
    failures = []

    async def gather_failing_once(futures, *args, **kwargs):
        if not failures:
            failures.append(futures)
            raise distributed.comm.CommClosedError("closed under the fetch (injected)")
        return await real(futures, *args, **kwargs)

    monkeypatch.setattr(client, "_gather", gather_failing_once)
    box = {}

    def run():
        try:
            box["matrix"] = ppd.pairwise_distances(items, client=client, tile_size=16, shift_cost=2)
        except BaseException as exc:  # reported below
            box["error"] = exc

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(60)
    assert not thread.is_alive(), "the run waits for a tile whose fetch failed"
    assert failures, "the injected failure was not reached"
    assert "error" not in box, box.get("error")
    assert np.array_equal(box["matrix"], want)


def collection(sizes, seed):
    """Trains of those sizes on a coarse grid: many equal times, so ties."""
    rng = np.random.default_rng(seed)
    return [np.sort(rng.integers(0, 60, k) * 0.5) for k in sizes]


@pytest.mark.parametrize("sizes", [
    [], [4], [0], [3, 0], [0, 0, 0], [1, 6, 2],
    [5, 0, 40, 1, 0, 7, 300, 2, 9, 0, 12],
    list(np.random.default_rng(3).integers(0, 30, 70)),
])
def test_every_plan_gives_the_threaded_matrix_bit_for_bit(client, monkeypatch, sizes):
    items = collection(sizes, len(sizes))
    want = pp.pairwise_distances(items, shift_cost=1.5)
    real = ppd._plan
    # The balanced plan for other numbers of workers than the cluster's
    # (1: a few large pieces; 3 and 16: fine ones), and square tiles.
    for workers in (1, 3, 16):
        monkeypatch.setattr(ppd, "_plan", lambda s, _, k=workers: real(s, k))
        got = ppd.pairwise_distances(items, client=client, shift_cost=1.5)
        assert got.shape == (len(items),) * 2 and np.array_equal(got, want), workers
    monkeypatch.setattr(ppd, "_plan", real)
    for size in (1, 2, 7) if len(items) < 20 else (9, 25):
        assert np.array_equal(ppd.pairwise_distances(items, client=client, tile_size=size,
                                                     shift_cost=1.5), want), size


def test_patterns_on_the_balanced_plan(client, rng):
    patterns = [rng.integers(0, 5, (rng.integers(0, 9), 2)).astype(float) for _ in range(41)]
    settings = dict(insert_cost=1.0, delete_cost=2.0, search_depth=1)
    want = pp.pairwise_distances(patterns, metric="pattern", **settings)
    assert np.array_equal(ppd.pairwise_distances(patterns, metric="pattern", client=client,
                                                 **settings), want)


def test_fewer_than_two_items_start_no_cluster(monkeypatch):
    def no_cluster(*args, **kwargs):
        raise AssertionError("a cluster was started for a matrix without pairs")

    monkeypatch.setattr(distributed, "LocalCluster", no_cluster)
    assert np.array_equal(ppd.pairwise_distances([[1.0, 2.0]]), np.zeros((1, 1)))
    assert ppd.pairwise_distances([]).shape == (0, 0)


def test_a_collection_lost_with_its_only_worker_is_sent_again(rng):
    # The collection goes to one worker and the others fetch it for their
    # second tile (the first carries its own items); killed before any had,
    # it is lost and dask cancels every tile that reads it. The run sends it
    # out again, with those tiles; the tiles that carry their items are run
    # again by dask alone.
    import os
    import signal

    items = [np.sort(rng.integers(0, 400, rng.integers(10, 60)) * 0.25) for _ in range(80)]
    want = pp.pairwise_distances(items, shift_cost=2)
    # A fetch from the dead worker is retried until the connect timeout
    # (30 s by default); 2 s keeps the test short if one starts.
    with dask.config.set({"distributed.comm.timeouts.connect": "2s"}), distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
            silence_logs=logging.CRITICAL) as cluster:
        with distributed.Client(cluster) as client:
            pids = client.run(os.getpid)
            real_map, real_scatter = client.map, client.scatter
            killed, scatters = [], []

            def scatter(*args, **kwargs):
                scatters.append(kwargs.get("broadcast", False))
                return real_scatter(*args, **kwargs)

            def map_once_the_holder_is_dead(function, data, *args, **kwargs):
                if not killed and isinstance(data[0], distributed.Future):
                    holder, = client.who_has([data[0]])[data[0].key]
                    os.kill(pids[holder], signal.SIGKILL)
                    killed.append(holder)
                return real_map(function, data, *args, **kwargs)

            client.scatter, client.map = scatter, map_once_the_holder_is_dead
            box = {}
            thread = threading.Thread(target=lambda: box.update(
                got=ppd.pairwise_distances(items, client=client, tile_size=10, shift_cost=2)),
                daemon=True)
            thread.start()
            thread.join(60)
            assert not thread.is_alive(), "the run waits for tiles of a lost collection"
    assert killed and scatters == [False, True]
    assert np.array_equal(box["got"], want)


def laid_out(items, metric="vp", **settings):
    """The collection as pairwise_distances lays it out for its tasks."""
    from pointproto import _checked, _inputs, matrices

    units = _inputs.Units()
    row = _checked.metric(metric)
    checked, _ = matrices._items(items, "collection", row, units, points=None, labels=None,
                                 label_order=None, columns=None, dropna=False)
    job = matrices._Job(row, _checked.convert(row, settings, units))
    flat = matrices._layout(checked, row)
    offsets = np.zeros(len(checked) + 1, np.int64)
    np.cumsum(matrices._sizes(checked), out=offsets[1:])
    values = np.concatenate(flat) if flat else np.empty(0)
    return values, offsets, matrices._dims(checked, row), job


@pytest.mark.parametrize("items, metric, settings", [
    (collection([5, 0, 40, 1, 0, 7, 30, 2, 9, 0, 12, 3, 3], 4), "vp", dict(shift_cost=1.5)),
    (collection(list(np.random.default_rng(5).integers(0, 25, 90)), 5), "vp", dict(shift_cost=0.5)),
    ([np.random.default_rng(k).integers(0, 4, (k % 6, 2)).astype(float) for k in range(23)],
     "pattern", dict(insert_cost=1.0, delete_cost=2.0, search_depth=1)),
])
def test_a_tile_carrying_its_own_items_gives_the_whole_collections_block(items, metric,
                                                                           settings):
    # The first pieces carry only their rows' and columns' items, with the
    # tile's corners moved into that smaller collection: the block must be
    # the one the whole collection gives, bit for bit, on and off the diagonal.
    packed = laid_out(items, metric, **settings)
    values, offsets, dims, job = packed
    n = len(offsets) - 1
    pieces = ppd._plan(offsets[1:] - offsets[:-1], 3) + ppd._tiles(n, 4) + ppd._tiles(n, 7)
    assert any(p[0] == p[2] for p in pieces) and any(p[0] != p[2] for p in pieces)
    for piece in pieces:
        (function, *parts), corners = ppd._own(packed, *piece)
        assert function is ppd._collection
        own = function(*parts)
        # It carries no more than its rows' and columns' values.
        r0, r1, c0, c1 = piece
        runs = [(r0, r1)] if (r0, r1) == (c0, c1) else [(r0, r1), (c0, c1)]
        assert len(own[0]) == sum(offsets[e] - offsets[b] for b, e in runs) * dims
        assert np.array_equal(ppd._tile(own, *corners), ppd._tile(packed, *piece)), piece


@pytest.mark.parametrize("slots, budget", [(8, 10 ** 9), (8, 0), (3, 10 ** 9), (64, 10 ** 9),
                                           (8, 3000)])
def test_the_first_wave_is_one_piece_a_thread_within_its_budget(slots, budget):
    values, offsets, dims, _ = laid_out(collection([40] * 150, 6), shift_cost=1.0)
    plan = ppd._plan(offsets[1:] - offsets[:-1], 8)
    first = ppd._first_wave(plan, offsets, dims, slots, budget)
    carried = sum(offsets[r1] - offsets[r0] + (offsets[c1] - offsets[c0] if r0 != c0 else 0)
                  for r0, r1, c0, c1 in plan[:first])
    assert first <= min(slots, len(plan)) and carried <= budget
    # The next piece would have broken the budget (or there is none, or
    # every thread has its piece).
    if first < min(slots, len(plan)):
        r0, r1, c0, c1 = plan[first]
        more = offsets[r1] - offsets[r0] + (offsets[c1] - offsets[c0] if r0 != c0 else 0)
        assert carried + more > budget


@pytest.mark.parametrize("carried", [0, 1, 4])
def test_runs_with_any_number_of_carried_pieces_give_the_threaded_matrix(client, monkeypatch,
                                                                         carried):
    # 0: every piece reads the scattered collection; 4: on two workers, more
    # carried pieces than threads.
    items = collection(list(np.random.default_rng(8).integers(0, 30, 60)), 8)
    want = pp.pairwise_distances(items, shift_cost=1.0)
    real_wave, real_scatter = ppd._first_wave, client.scatter
    scatters = []
    monkeypatch.setattr(ppd, "_first_wave", lambda plan, *args: min(carried, len(plan)))
    monkeypatch.setattr(client, "scatter", lambda *a, **k: scatters.append(1) or
                        real_scatter(*a, **k))
    got = ppd.pairwise_distances(items, client=client, tile_size=15, shift_cost=1.0)
    assert np.array_equal(got, want)
    assert scatters == [1]
    monkeypatch.setattr(ppd, "_first_wave", real_wave)
    scatters.clear()
    # One tile for two worker threads: it carries its items, nothing is scattered.
    got = ppd.pairwise_distances(items, client=client, tile_size=60, shift_cost=1.0)
    assert np.array_equal(got, want) and scatters == []


def test_a_tile_carrying_its_items_is_run_again_when_its_worker_is_lost(rng):
    # One worker is killed as soon as the first tiles (which carry their
    # items, one a worker) are handed out, before the collection is
    # scattered: dask runs the lost worker's first tile again on the other,
    # and the run ends with the one-machine matrix.
    import os
    import signal
    import time

    items = [np.sort(rng.integers(0, 400, rng.integers(10, 60)) * 0.25) for _ in range(80)]
    want = pp.pairwise_distances(items, shift_cost=2)
    with dask.config.set({"distributed.comm.timeouts.connect": "2s"}), distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
            silence_logs=logging.CRITICAL) as cluster:
        with distributed.Client(cluster) as client:
            pids = client.run(os.getpid)
            real_map, killed = client.map, []

            def map_then_kill(function, data, *args, **kwargs):
                futures = real_map(function, data, *args, **kwargs)
                if not killed:
                    assert not isinstance(data[0], distributed.Future), "carried first"
                    address, pid = sorted(pids.items())[0]
                    os.kill(pid, signal.SIGKILL)
                    killed.append(address)
                    deadline = time.monotonic() + 20
                    while (address in client.scheduler_info()["workers"]
                           and time.monotonic() < deadline):
                        time.sleep(0.05)
                return futures

            client.map = map_then_kill
            box = {}
            thread = threading.Thread(target=lambda: box.update(
                got=ppd.pairwise_distances(items, client=client, tile_size=10, shift_cost=2)),
                daemon=True)
            thread.start()
            thread.join(60)
            assert not thread.is_alive(), "the run waits for a tile of a lost worker"
    assert killed and np.array_equal(box["got"], want)
