"""pointproto.distributed on a LocalCluster of two worker processes: the
matrix equals the one-machine result, in memory and in a memmap file, also
when a worker is killed during the run. Skipped without dask.distributed."""

import logging
import os
import signal
import time

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")
import dask  # noqa: E402  (installed with distributed)

import pointproto as pp  # noqa: E402
from pointproto import distributed as ppd  # noqa: E402

pytestmark = pytest.mark.distributed


def trains(rng, count, low, high):
    return [np.sort(rng.integers(0, 400, rng.integers(low, high)) * 0.25) for _ in range(count)]


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0", silence_logs=logging.ERROR) as cluster:
        with distributed.Client(cluster) as c:
            yield c


def test_matrix_equals_the_one_machine_result(client, rng, tmp_path, capsys):
    items = trains(rng, 45, 0, 30)
    want = pp.pairwise_distances(items, shift_cost=2)
    assert np.array_equal(ppd.pairwise_distances(items, client=client, tile_size=8, shift_cost=2,
                                                 progress=True), want)
    assert "distributed" in capsys.readouterr().err
    # Tile by tile into a file: the memmap and the file hold the matrix.
    path = tmp_path / "d.npy"
    written = ppd.pairwise_distances(items, client=client, tile_size=5, shift_cost=2, out=path)
    assert isinstance(written, np.memmap) and np.array_equal(written, want)
    assert np.array_equal(np.load(path), want)
    patterns = [rng.integers(0, 4, (rng.integers(0, 6), 2)).astype(float) for _ in range(20)]
    settings = dict(insert_cost=1.5, delete_cost=0.5, search_depth=1)
    assert np.array_equal(
        ppd.pairwise_distances(patterns, metric="pattern", client=client, tile_size=6, **settings),
        pp.pairwise_distances(patterns, metric="pattern", **settings))
    assert ppd.pairwise_distances([], client=client).shape == (0, 0)


def test_bad_input_is_refused_before_any_task(client):
    with pytest.raises(ValueError, match=r"collection\[1\]\[0\] is NaN"):
        ppd.pairwise_distances([[1.0], [float("nan")]], client=client)
    with pytest.raises(ValueError, match="out must be a float64 array of shape"):
        ppd.pairwise_distances([[1.0], [2.0]], client=client, out=np.empty((3, 3)))
    # Settings the library refuses leave out untouched.
    out = np.full((2, 2), 7.0)
    with pytest.raises(ValueError, match="shift_cost is -1"):
        ppd.pairwise_distances([[1.0], [2.0]], client=client, out=out, shift_cost=-1)
    assert np.all(out == 7.0)


def test_a_killed_worker_costs_only_its_tiles(rng):
    items = trains(rng, 90, 20, 80)
    want = pp.pairwise_distances(items, shift_cost=2)
    killed = []
    # The scheduler retries a dead worker's address until the connect timeout
    # (30 s by default) before it gives the worker up; 2 s keeps the test short.
    settings = {"distributed.comm.timeouts.connect": "2s"}
    with dask.config.set(settings), distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
            silence_logs=logging.CRITICAL) as cluster:
        with distributed.Client(cluster) as client:
            pids = client.run(os.getpid)

            def kill_one(done, total):
                # After the first tile, while most are still to come.
                if not killed:
                    address, pid = sorted(pids.items())[0]
                    os.kill(pid, signal.SIGKILL)
                    killed.append((address, done, total))

            got = ppd.pairwise_distances(items, client=client, tile_size=6, shift_cost=2,
                                         progress=kill_one)
            (address, done, total), = killed
            assert done < total
            deadline = time.monotonic() + 20
            while address in client.scheduler_info()["workers"] and time.monotonic() < deadline:
                time.sleep(0.1)
            assert address not in client.scheduler_info()["workers"]
    assert np.array_equal(got, want)


DASK_CHILD = """
import sys, logging, signal
import numpy as np
import distributed
import pointproto as pp
from pointproto import distributed as ppd

if __name__ == "__main__":
    # Ctrl-C as in a terminal, even when the tests were started with SIGINT
    # ignored (a background job of a shell).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    rng = np.random.default_rng(7)
    trains = [np.sort(rng.uniform(0, 100, 400)) for _ in range(1500)]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=":0", silence_logs=logging.ERROR) as cluster:
        with distributed.Client(cluster) as client:
            print("ready", flush=True)
            try:
                ppd.pairwise_distances(trains, client=client, tile_size=100, shift_cost=2,
                                       out=sys.argv[1])
                print("finished", flush=True)
            except KeyboardInterrupt:
                print("interrupted", flush=True)
            small = ppd.pairwise_distances(trains[:4], client=client, shift_cost=2)
            assert np.array_equal(small, pp.pairwise_distances(trains[:4], shift_cost=2))
            print("went on", flush=True)
"""


def test_sigint_stops_a_dask_matrix_and_the_client_goes_on(tmp_path):
    import select
    import subprocess
    import sys

    script = tmp_path / "child.py"
    script.write_text(DASK_CHILD)
    child = subprocess.Popen([sys.executable, str(script), str(tmp_path / "d.npy")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def line(timeout):
        ready, _, _ = select.select([child.stdout], [], [], timeout)
        return child.stdout.readline().strip() if ready else None

    try:
        assert line(60) == "ready"
        time.sleep(1.5)  # the first tiles are running
        sent = time.monotonic()
        os.kill(child.pid, signal.SIGINT)
        assert line(5) == "interrupted"
        assert time.monotonic() - sent < 1.0
        assert line(60) == "went on"
        assert child.wait(30) == 0
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


class Stop(Exception):
    pass


def stop_after(tiles, seen):
    """A progress function that interrupts the run after `tiles` tiles."""
    def report(done, total):
        seen.append(done)
        if len(seen) == tiles:
            raise Stop
    return report


def test_an_interrupted_file_is_never_a_plausible_matrix_and_a_rerun_resumes(client, rng,
                                                                              tmp_path):
    items = trains(rng, 40, 0, 30)
    want = pp.pairwise_distances(items, shift_cost=2)
    path = tmp_path / "d.npy"
    np.save(path, np.full((2, 2), 7.0))  # an earlier result: kept until the new one is complete
    seen = []
    with pytest.raises(Stop):
        ppd.pairwise_distances(items, client=client, tile_size=8, shift_cost=2, out=path,
                               progress=stop_after(3, seen))
    assert np.array_equal(np.load(path), np.full((2, 2), 7.0))
    partial, = tmp_path.glob("d.npy.*.partial")
    left = np.load(partial)
    computed = ~np.isnan(left)
    assert 0 < computed.sum() < left.size
    assert np.array_equal(left[computed], want[computed])
    # Another matrix does not take up this one's partial file.
    other = pp.pairwise_distances(items, shift_cost=3)
    assert np.array_equal(ppd.pairwise_distances(items, client=client, tile_size=8,
                                                 shift_cost=3, out=tmp_path / "e.npy"), other)
    assert partial.exists()
    # The rerun computes only the tiles still missing, whatever its tile size.
    again = []
    got = ppd.pairwise_distances(items, client=client, tile_size=8, shift_cost=2, out=path,
                                 progress=lambda done, total: again.append(done))
    assert np.array_equal(got, want) and np.array_equal(np.load(path), want)
    assert not partial.exists() and not list(tmp_path.glob("*.partial"))
    assert again[0] > seen[0] and len(again) == 15 - 3  # 5 bands of 8: 15 tiles


def test_an_interrupted_array_holds_nan_where_not_computed(client, rng):
    items = trains(rng, 30, 0, 20)
    out = np.zeros((30, 30))
    with pytest.raises(Stop):
        ppd.pairwise_distances(items, client=client, tile_size=10, shift_cost=2, out=out,
                               progress=stop_after(1, []))
    assert np.isnan(out).any() and not np.isnan(out).all()


def read_only(array):
    array.flags.writeable = False
    return array


@pytest.mark.parametrize("keywords, error, text", [
    (dict(client="abc"), TypeError, "client must be a distributed.Client, not str"),
    (dict(progress="no"), TypeError, "progress must be True, False or a function"),
    (dict(n_workers=0), ValueError, "n_workers = 0 must lie between 1"),
    (dict(tile_size=0), ValueError, "tile_size = 0 must lie between 1"),
    (dict(out=read_only(np.zeros((2, 2)))), ValueError, "out is a read-only array"),
    (dict(out="/nonexistent-folder/d.npy"), ValueError, "the folder '/nonexistent-folder'"),
])
def test_bad_run_settings_are_refused_with_their_name(keywords, error, text, client):
    with pytest.raises(error, match=text):
        ppd.pairwise_distances([[1.0], [2.0]], **keywords)


@pytest.mark.parametrize("settings, match", [
    (dict(metric="multiunit"), "no distance matrices"),
    (dict(shift_costs=[1, 2]), "shift_costs"),
])
def test_what_the_cluster_does_not_compute_is_refused_before_any_task(settings, match):
    from pointproto import distributed as ppd
    with pytest.raises(ValueError, match=match):
        ppd.pairwise_distances([[0.1], [0.2]], client=object(), **settings)


def test_the_default_cluster_runs_without_work_stealing(monkeypatch, rng):
    # Stealing moves a piece already handed to a busy worker behind the
    # pieces another gets meanwhile: the default cluster's scheduler has none.
    made = []

    class Cluster(distributed.LocalCluster):
        def __init__(self, *args, **kwargs):
            made.append(dask.config.get("distributed.scheduler.work-stealing"))
            super().__init__(*args, silence_logs=logging.ERROR, **kwargs)
            made.append(self)

    monkeypatch.setattr(distributed, "LocalCluster", Cluster)
    items = trains(rng, 12, 0, 9)
    got = ppd.pairwise_distances(items, n_workers=1, shift_cost=2)
    assert np.array_equal(got, pp.pairwise_distances(items, shift_cost=2))
    assert made[0] is False and "stealing" not in made[1].scheduler.extensions
    # The setting holds for the cluster's creation only.
    assert dask.config.get("distributed.scheduler.work-stealing") is True
