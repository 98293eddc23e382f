"""Distance matrices on a dask.distributed cluster.

    from pointproto import distributed
    d = distributed.pairwise_distances(trains, metric="vp", shift_cost=20)
    d = distributed.pairwise_distances(trains, client=client, out="d.npy")   # a memmap

The collection is checked and laid out once on the caller's machine, then
scattered to every worker once (broadcast). The upper triangle of the
matrix is cut into square tiles; each tile is a pure task that computes its
block of distances on a worker (the batch library, or the single routines,
on one thread per task). Tiles are gathered as they finish and written into
a numpy array, or into a numpy.memmap file for a matrix larger than memory;
the lower triangle is the mirror of the upper one, as pointproto.
pairwise_distances makes it, so the result is the same bit for bit. A
worker lost during the run costs only the tiles it was computing or
holding: dask runs them again elsewhere (the scattered collection is on
every worker), once the scheduler has given up reaching it (dask's
distributed.comm.timeouts.connect).
"""

import hashlib
import json
import math
import os

import numpy as np

from . import _batch
from . import _checked
from . import _inputs as inp
from . import _memory
from . import _progress
from . import matrices


def _tile(packed, r0, r1, c0, c1):
    """The block of rows r0..r1 and columns c0..c1 of the matrix (a task).
    A tile on the diagonal holds its square block, mirrored from pdist."""
    values, offsets, dims, job = packed

    def items(begin, end):
        flat = [values[offsets[k] * dims:offsets[k + 1] * dims] for k in range(begin, end)]
        return flat, np.diff(offsets[begin:end + 1])

    quiet = _progress.bar(False, 0, "")
    flat_a, sizes_a = items(r0, r1)
    what = "distributed.pairwise_distances"
    if (r0, r1) == (c0, c1):
        return matrices._square_matrix(job, flat_a, sizes_a, dims, 1, quiet, what)
    flat_b, sizes_b = items(c0, c1)
    return matrices._block(job, flat_a, sizes_a, flat_b, sizes_b, dims, 1, quiet, what=what)


def default_tile_size(n, threads):
    """Items per side of a tile: about four tiles per worker thread, so that
    the last ones balance out while each tile still pays off its task's
    overhead (a few milliseconds), and at most 2048 (a tile of 32 MB)."""
    tiles = 4 * max(threads, 1)
    bands = math.ceil((math.sqrt(1 + 8 * tiles) - 1) / 2)  # bands (bands + 1) / 2 >= tiles
    return min(max(math.ceil(n / bands), 32), 2048)


def _tiles(n, size):
    """The tiles (r0, r1, c0, c1) of the upper triangle, largest first:
    square tiles of at most `size` items a side, the bands of rows of equal
    widths to one item, so that the tiles on the diagonal, which hold half
    as many pairs, come last and the workers finish close together."""
    count = -(-n // size)
    edges = [k * n // count for k in range(count + 1)]
    bands = list(zip(edges[:-1], edges[1:]))
    tiles = [(r0, r1, c0, c1) for i, (r0, r1) in enumerate(bands) for c0, c1 in bands[i:]]
    tiles.sort(key=lambda t: -_pairs(*t))
    return tiles


def _fingerprint(packed):
    """A digest of the laid-out collection, the metric and its settings: a
    partial file is resumed only by a run of the same matrix."""
    values, offsets, dims, job = packed
    digest = hashlib.sha256()
    for part in (values, offsets):
        digest.update(np.ascontiguousarray(part).tobytes())
    plain = json.dumps([dims, job.row.name, job.values.key()])
    digest.update(plain.encode())
    return digest.hexdigest()[:16]


class _Target:
    """Where the matrix goes. Every entry not yet computed holds NaN, which
    no distance is, so an interrupted result cannot pass for a matrix.

    A file path `out` is written as `<out>.<fingerprint>.partial` (a .npy
    memmap) and renamed to `out` only once every tile is in it: an existing
    `out` stays as it was until then. A partial file left by an interrupted
    run of the same matrix is taken up again: its tiles without NaN are kept.
    """

    def __init__(self, out, n):
        self.path = self.partial = None
        self.resumed = False
        if out is None:
            _memory.check(n * n * 8, f"the {n} x {n} matrix",
                             "; give out= a file path to write it tile by tile into a memmap")
            self.array = np.empty((n, n))
        elif isinstance(out, np.ndarray):
            if out.shape != (n, n) or out.dtype != np.float64:
                raise ValueError(f"out must be a float64 array of shape {(n, n)}, not {out.dtype} "
                                 f"{out.shape}")
            if not out.flags.writeable:
                raise ValueError("out is a read-only array; give a writeable one")
            self.array = out
        elif isinstance(out, (str, os.PathLike)):
            self.path = os.fspath(out)
            folder = os.path.dirname(os.path.abspath(self.path))
            if not os.path.isdir(folder):
                raise ValueError(f"out = {self.path!r}: the folder {folder!r} does not exist")
            self.array = None
        else:
            raise TypeError(f"out must be None, a numpy array or a file path, not "
                            f"{type(out).__name__}")
        self.n = n

    def open(self, fingerprint):
        """Makes the array ready for the first tile; returns it."""
        if self.path is None:
            self.array.fill(np.nan)
            return self.array
        self.partial = f"{self.path}.{fingerprint}.partial"
        shape = (self.n, self.n)
        if os.path.isfile(self.partial):
            try:
                kept = np.load(self.partial, mmap_mode="r+")
            except (ValueError, OSError):
                kept = None
            if kept is not None and kept.shape == shape and kept.dtype == np.float64:
                self.array, self.resumed = kept, True
                return kept
        self.array = np.lib.format.open_memmap(self.partial, mode="w+", dtype=np.float64,
                                               shape=shape)
        self.array.fill(np.nan)
        self.array.flush()
        return self.array

    def done(self, r0, r1, c0, c1):
        """Whether a tile (and its mirror) is already in the array."""
        if not self.resumed:
            return False
        a = self.array
        return not (np.isnan(a[r0:r1, c0:c1]).any() or np.isnan(a[c0:c1, r0:r1]).any())

    def finish(self):
        if self.path is None:
            return self.array
        self.array.flush()
        os.replace(self.partial, self.path)
        return self.array


def pairwise_distances(collection=None, metric="vp", *, client=None, tile_size=None, out=None,
                       n_workers=None, progress=False, points=None, labels=None,
                       label_order=None, columns=None, dropna=False, **settings):
    """The square distance matrix of a collection, computed on a dask cluster.

    The collection is scattered once to every worker; square tiles of the
    upper triangle are pure tasks that call the library on one thread of a
    worker, so a lost worker costs only its tiles. The result equals
    `pointproto.pairwise_distances` bit for bit.

    Parameters
    ----------
    collection, metric, points, labels, label_order, columns, dropna, **settings
        As for `pointproto.pairwise_distances`.
    client : distributed.Client, optional
        The cluster; by default a ``LocalCluster`` of `n_workers`
        single-threaded worker processes is started and closed again.
    tile_size : int, optional
        Items per side of a tile (default: about four tiles per worker
        thread, 32 to 2048 items a side).
    out : None, numpy.ndarray or path, optional
        None for a new array, a float64 ``(n, n)`` array to fill, or a path
        of a ``.npy`` file written tile by tile and returned as a
        ``numpy.memmap``, for matrices larger than memory. A file is written
        as ``<out>.<fingerprint>.partial`` and renamed to `out` once
        complete; a rerun of the same matrix takes up that partial file.
    n_workers : int, optional
        Workers of the default cluster (default: every core).
    progress : bool or callable, default False
        True shows a bar; a function is called with (pairs done, pairs)
        after each tile.

    Returns
    -------
    numpy.ndarray or numpy.memmap of float64
        The ``(n, n)`` matrix.

    Raises
    ------
    ValueError
        As for `pointproto.pairwise_distances`, and `n_workers` below 1.
    TypeError
        A `client` that is not a ``distributed.Client``, or a bad `progress`.

    See Also
    --------
    pointproto.pairwise_distances : the same matrix on the cores of one machine.

    Examples
    --------
    Run it from a script under ``if __name__ == "__main__":``, since the
    default cluster starts worker processes:

    >>> import pointproto.distributed as ppd
    >>> ppd.pairwise_distances([[1.0], [1.5], [0.0, 10.0]], n_workers=1)  # doctest: +SKIP
    array([[0. , 0.5, 2. ],
           [0.5, 0. , 2.5],
           [2. , 2.5, 0. ]])
    """
    import distributed

    units = inp.Units()
    row = _checked.metric(metric)
    if not row.has_matrices:
        raise ValueError(f"metric {row.name!r} has no distance matrices; compute its "
                         "distances pair by pair")
    if row.name == "multiunit" or "units" in settings or "marks" in settings:
        # The tiles carry times only, not the marks of the points.
        raise ValueError(f"metric {row.name!r} with units or marks has no distance matrices "
                         "on the cluster; use pointproto.pairwise_distances(..., units=)")
    if matrices._reads_window(row) and (
            np.ndim(getattr(settings.get("time_stop"), "magnitude", settings.get("time_stop")))
            or (settings.get("time_stop") is None and collection is not None
                and matrices._ends_of(collection, len(inp.neo_items(collection)), "collection",
                                      units, None) is not None)):
        # The tiles carry one window end for every train, not one per train
        # (the t_stop of neo trains, which pointproto.pairwise_distances reads).
        raise ValueError(f"metric {row.name!r} with a window end per train has no distance "
                         "matrices on the cluster; give time_stop= one end for every train, "
                         "or use pointproto.pairwise_distances")
    if settings.get("shift_costs") is not None:
        raise ValueError("shift_costs gives one matrix per value: compute each on the cluster "
                         "with its shift_cost, or all at once with "
                         "pointproto.pairwise_distances")
    items, coll = matrices._items(collection, "collection", row, units, points=points,
                               labels=labels, label_order=label_order, columns=columns,
                               dropna=dropna)
    dims = matrices._dims(items, row)
    job = matrices._Job(row, _checked.convert(row, settings, units))
    n = len(items)
    if tile_size is not None:
        tile_size = inp.integer(tile_size, "tile_size", 1)
    if client is not None and not isinstance(client, distributed.Client):
        raise TypeError(f"client must be a distributed.Client, not {type(client).__name__}")
    if n_workers is not None:
        n_workers = inp.integer(n_workers, "n_workers", 1)
    if not (isinstance(progress, (bool, np.bool_)) or callable(progress)):
        raise TypeError(f"progress must be True, False or a function of (done, total), "
                        f"not {progress!r}")
    target = _Target(out, n)
    flat = matrices._layout(items, row)
    offsets = np.zeros(n + 1, np.int64)
    np.cumsum(matrices._sizes(items), out=offsets[1:])
    packed = (np.concatenate(flat) if flat else np.empty(0), offsets, dims, job)
    # Refused input is refused here, before out is touched or a task runs.
    matrices.validate(job, flat, matrices._sizes(items), dims, "distributed.pairwise_distances",
                      {_batch.ARG_X: "collection", _batch.ARG_Y: "collection"}, coll)
    target.open(_fingerprint(packed))
    if n == 0:
        return target.finish()

    own = client is None
    if own:
        cluster = distributed.LocalCluster(n_workers=n_workers, threads_per_worker=1,
                                           processes=True, dashboard_address=":0")
        client = distributed.Client(cluster)
    try:
        size = tile_size or default_tile_size(n, sum(client.nthreads().values()))
        _run(client, packed, n, _tiles(n, size), target, progress)
    finally:
        if own:
            client.close()
            cluster.close()
    return target.finish()


def _run(client, packed, n, plan, target, progress):
    import distributed

    result = target.array
    todo, done = [], 0
    for r0, r1, c0, c1 in plan:
        if target.done(r0, r1, c0, c1):  # kept from an interrupted run
            done += _pairs(r0, r1, c0, c1)
        else:
            todo.append((r0, r1, c0, c1))
    total = n * (n - 1) // 2
    report = progress if callable(progress) else None
    bar = _progress.bar(bool(progress) and report is None, total, "distributed", "pairs")
    bar.update(done)
    if not todo:
        bar.close()
        return
    # One copy per worker, under a key of this run alone.
    data, = client.scatter([packed], broadcast=True, hash=False)
    tiles, futures = {}, []
    # The scheduler starts the tiles in the plan's order (largest first).
    for rank, (r0, r1, c0, c1) in enumerate(todo):
        future = client.submit(_tile, data, r0, r1, c0, c1, pure=True, priority=len(todo) - rank,
                               key=f"pointproto-tile-{data.key}-{r0}-{r1}-{c0}-{c1}")
        tiles[future.key] = (r0, r1, c0, c1)
        futures.append(future)
    finished = False
    try:
        for batch in distributed.as_completed(futures).batches():
            for future, block in zip(batch, _blocks_of(client, batch)):
                r0, r1, c0, c1 = tiles[future.key]
                result[r0:r1, c0:c1] = block
                if (r0, r1) != (c0, c1):
                    result[c0:c1, r0:r1] = block.T
                # Written: the worker may forget the tile.
                future.release()
                pairs = _pairs(r0, r1, c0, c1)
                done += pairs
                bar.update(pairs)
                if report is not None:
                    report(done, total)
        finished = True
    finally:
        bar.close()
        if not finished:
            # An error or an interrupt: the scheduler forgets the tiles still
            # to come once no client holds them (releasing does not wait for
            # the scheduler, as cancelling would).
            for future in futures:
                future.release()
        data.release()


def _blocks_of(client, batch, attempts=3):
    """The blocks of finished tiles, fetched in one call. Fetching can fail
    on a connection closed under it while the workers still hold the
    blocks; they are asked for again. (distributed's
    as_completed(with_results=True) loses a future whose fetch fails that
    way and then waits for ever.)"""
    import distributed

    for attempt in range(attempts):
        try:
            return client.gather(batch)
        except distributed.comm.CommClosedError:
            if attempt + 1 == attempts:
                raise
    raise AssertionError("not reached")


def _pairs(r0, r1, c0, c1):
    """The pairs of the upper triangle in one tile."""
    if (r0, r1) == (c0, c1):
        return (r1 - r0) * (r1 - r0 - 1) // 2
    return (r1 - r0) * (c1 - c0)
