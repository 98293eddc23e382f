"""The tile plan of pointproto.distributed (every pair in exactly one tile,
largest tiles first, bands of equal widths) and a run whose fetch of a
finished tile fails on a closed connection: it ends with the one-machine
matrix instead of waiting for ever. Skipped without dask.distributed."""

import logging
import threading

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")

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
