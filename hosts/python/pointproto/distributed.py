"""Distance matrices on a dask.distributed cluster.

    from pointproto import distributed
    d = distributed.pairwise_distances(trains, metric="vp", shift_cost=20)
    d = distributed.pairwise_distances(trains, client=client, out="d.npy")   # a memmap

The collection is checked and laid out once on the caller's machine. The
first piece of each worker thread carries its own items in its message, so
that it starts as soon as it arrives; meanwhile the collection is scattered
once, to one worker, and every other worker fetches it from there for its
next piece and keeps it. The upper triangle of the matrix is cut
into pieces balanced by their work (see _plan; square tiles of a given
side on request); each piece is a pure task that computes its block of
distances on a worker (the batch library on one thread per task). Blocks
are gathered as they finish (from the workers themselves for a LocalCluster
of this process) and written into a numpy array, or into a numpy.memmap
file for a matrix larger than memory; the lower triangle is the mirror of
the upper one, as pointproto.pairwise_distances makes it, so the result is
the same bit for bit. A worker lost during the run costs only the tiles it
was computing or holding: dask runs them again elsewhere, once the
scheduler has given up reaching it (dask's
distributed.comm.timeouts.connect); when no worker holding the collection
is left, it is sent out again with the tiles still to come.
"""

import hashlib
import json
import math
import os
import uuid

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
        # The items' values are one run of the flat array: the library's
        # collection takes them as one piece with their sizes.
        flat = [values[offsets[begin] * dims:offsets[end] * dims]]
        return flat, np.diff(offsets[begin:end + 1])

    quiet = _progress.bar(False, 0, "")
    flat_a, sizes_a = items(r0, r1)
    what = "distributed.pairwise_distances"
    if (r0, r1) == (c0, c1):
        return matrices._square_matrix(job, flat_a, sizes_a, dims, 1, quiet, what)
    flat_b, sizes_b = items(c0, c1)
    return matrices._block(job, flat_a, sizes_a, flat_b, sizes_b, dims, 1, quiet, what=what)


def _collection(values, offsets, dims, job):
    """The laid-out collection a task carries in its own message (a nested
    task, which dask sends as buffers rather than pickled into the graph)."""
    return values, offsets, dims, job


def _own(packed, r0, r1, c0, c1):
    """A tile with the items it reads: the nested task of a collection of
    the rows r0..r1 (then the columns c0..c1 off the diagonal), and the
    tile's corners in it. Its block is the block of (r0, r1, c0, c1) of the
    whole collection: each entry depends on its pair's items alone."""
    values, offsets, dims, job = packed
    runs = [(r0, r1)] if (r0, r1) == (c0, c1) else [(r0, r1), (c0, c1)]
    parts = [values[offsets[b] * dims:offsets[e] * dims] for b, e in runs]
    sizes = np.concatenate([np.diff(offsets[b:e + 1]) for b, e in runs])
    local = np.zeros(len(sizes) + 1, np.int64)
    np.cumsum(sizes, out=local[1:])
    own = (_collection, np.concatenate(parts), local, dims, job)
    rows = r1 - r0
    return own, (0, rows, 0, rows) if len(runs) == 1 else (0, rows, rows, len(sizes))


def _first_wave(plan, offsets, dims, slots, budget):
    """How many of the first pieces of `plan` carry their own items: one per
    worker thread (the pieces a run starts with), while the items they carry
    come to at most `budget` values, so that a large collection is not
    sent several times over in the tasks' messages."""
    carried = 0
    for count, (r0, r1, c0, c1) in enumerate(plan[:slots]):
        carried += (offsets[r1] - offsets[r0]) * dims
        if (r0, r1) != (c0, c1):
            carried += (offsets[c1] - offsets[c0]) * dims
        if carried > budget:
            return count
    return min(len(plan), slots)


def default_tile_size(n, threads):
    """Items per side of a square tile for about four tiles per worker
    thread, 32 to 2048 items a side: the tiles `tile_size` would give for
    that many threads (the default plan is `_plan`)."""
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


# The dask settings of the default cluster, for a cluster of one's own too
# (dask.config.set(CLUSTER_SETTINGS) around its creation): the scheduler
# hands the pieces out largest first as workers come free, which balances
# the run; dask's work stealing moves pieces already handed to a busy worker
# to one that has just come free, behind the pieces it gets meanwhile, and
# on large matrices a large piece then starts late and ends the run seconds
# after the other workers have finished.
CLUSTER_SETTINGS = {"distributed.scheduler.work-stealing": False}

# A piece's block holds at most this many entries (32 MB).
_MOST_ENTRIES = 2048 * 2048
# The plan's shape: no piece holds more than 1 / _FIRST of a worker's share
# of the work, each one about 1 / _LATER of a worker's part of the work not
# yet cut, and none less than 1 / _LEAST of a worker's share. Smaller pieces
# at the end even out the workers' ends, but each task costs a millisecond
# or two of the worker's time and of the scheduler's, which a piece of
# 1/32 of a worker's share (about 15 ms on 2000 trains of 100 spikes and 8
# workers) pays off; and the client fetches the blocks one batch at a time,
# about 3 ms each, so that many more pieces would make it the bottleneck.
# First pieces of a quarter of a share (not half) bound what a worker
# slowed by other jobs on its core holds up at the end.
_FIRST, _LATER, _LEAST = 4, 2, 32
# Nor less work than this many cells (a few milliseconds of vp on one core),
# which a task's own cost would outweigh on a small matrix.
_LEAST_CELLS = 2 ** 24


class _Work:
    """The estimated work of the blocks of a collection: pair (i, j) costs
    (points of i + 1) (points of j + 1), the cells of vp's table, which
    the other metrics' work grows with too."""

    def __init__(self, sizes):
        weights = np.asarray(sizes, dtype=np.float64) + 1.0
        self.sum = np.concatenate(([0.0], np.cumsum(weights)))
        self.squares = np.concatenate(([0.0], np.cumsum(weights * weights)))

    def rows(self, begin, end):
        return self.sum[end] - self.sum[begin]

    def triangle(self, begin, end):
        """The pairs i < j of items begin .. end - 1."""
        return (self.rows(begin, end) ** 2 - (self.squares[end] - self.squares[begin])) / 2

    def reach(self, begin, work):
        """The first end > begin whose items begin .. end - 1 weigh `work` or more
        (n when none)."""
        end = int(np.searchsorted(self.sum, self.sum[begin] + work, side="left"))
        return min(max(end, begin + 1), len(self.sum) - 1)


def _plan(sizes, workers):
    """The pieces (r0, r1, c0, c1) of the upper triangle for `workers`
    worker threads, balanced by their work (see _Work) and largest first.

    Pieces are cut from the top rows down, each about half a worker's part
    of the work not yet cut (guided self-scheduling): from a quarter of a
    worker's share at the start down to 1/32 of it at the end (and no less than
    _LEAST_CELLS). A band of rows has
    its triangle on the diagonal as one piece (r0, r1, r0, r1) of about that
    size, and the rectangle right of it (r1 <= c0) in pieces of about that
    size each. The scheduler hands the pieces out in this order as workers
    come free: the large ones keep every worker busy, the small ones even
    out their ends. Pieces without a pair are left out. None holds more
    than _MOST_ENTRIES entries, and bands are at most 2048 rows tall (on a
    large matrix nearly all are that tall, so that a matrix in a memmap is
    written and mirrored in rows of up to 16 kB, not in slivers)."""
    n = len(sizes)
    work = _Work(sizes)
    total = work.triangle(0, n)
    if n < 2 or total <= 0:
        return []
    workers = max(int(workers), 1)
    share = total / workers
    least = max(share / _LEAST, _LEAST_CELLS)
    first = max(share / _FIRST, least)
    tall = math.isqrt(_MOST_ENTRIES)
    left, pieces = total, []

    def target():
        # Guided by the work still to cut: each piece 1 / _LATER of a
        # worker's part of it, between `least` and `first`.
        return max(min(first, left / (_LATER * workers)), least)

    r0 = 0
    while r0 < n:
        # A band of rows whose triangle on the diagonal is about one piece.
        r1 = min(work.reach(r0, math.sqrt(2 * target())), r0 + tall)
        if r1 - r0 > 1:
            pieces.append((r0, r1, r0, r1))
            left -= work.triangle(r0, r1)
        weight, wide = work.rows(r0, r1), max(_MOST_ENTRIES // (r1 - r0), 1)
        c0 = r1
        while c0 < n:
            # The rest of the band in whole pieces of about the target.
            rest = weight * work.rows(c0, n)
            count = max(min(math.ceil(rest / target()), math.floor(rest / least)), 1)
            c1 = min(work.reach(c0, rest / count / weight), c0 + wide)
            pieces.append((r0, r1, c0, c1))
            left -= weight * work.rows(c0, c1)
            c0 = c1
        r0 = r1
    cost = {p: (work.triangle(p[0], p[1]) if p[0] == p[2] else
                work.rows(p[0], p[1]) * work.rows(p[2], p[3])) for p in pieces}
    pieces.sort(key=lambda p: -cost[p])
    return pieces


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
    """Where the matrix goes. In a caller's array or a file, every entry off
    the diagonal not yet computed holds NaN, which no distance is, so an
    interrupted result cannot pass for a matrix (a new array of the run's
    own is returned only once complete, and is not filled first).

    A file path `out` is written as `<out>.<fingerprint>.partial` (a .npy
    memmap) and renamed to `out` only once every tile is in it: an existing
    `out` stays as it was until then. A partial file left by an interrupted
    run of the same matrix is taken up again: its tiles without NaN are kept.
    """

    def __init__(self, out, n):
        self.path = self.partial = None
        self.resumed = False
        self.new = out is None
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
        """Makes the array ready for the first tile (fingerprint: a function
        giving the collection's digest, for a file only); returns it. The
        diagonal, which no tile computes, holds its zeros from the start. A
        new array of this run's own is not filled with NaN: it reaches the
        caller only once every tile is in it."""
        if self.path is None:
            if not self.new:
                self.array.fill(np.nan)
            np.fill_diagonal(self.array, 0.0)
            return self.array
        self.partial = f"{self.path}.{fingerprint()}.partial"
        shape = (self.n, self.n)
        if os.path.isfile(self.partial):
            try:
                kept = np.load(self.partial, mmap_mode="r+")
            except (ValueError, OSError):
                kept = None
            if kept is not None and kept.shape == shape and kept.dtype == np.float64:
                self.array, self.resumed = kept, True
                np.fill_diagonal(kept, 0.0)
                return kept
        self.array = np.lib.format.open_memmap(self.partial, mode="w+", dtype=np.float64,
                                               shape=shape)
        self.array.fill(np.nan)
        np.fill_diagonal(self.array, 0.0)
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

    The collection is scattered once (the first tile of each worker thread
    carries its own items instead); tiles of the upper triangle, balanced
    by their work (pairs times points), are pure tasks that call the library
    on one thread of a worker, so a lost worker costs only its tiles. The
    result equals `pointproto.pairwise_distances` bit for bit.

    Parameters
    ----------
    collection, metric, points, labels, label_order, columns, dropna, **settings
        As for `pointproto.pairwise_distances`.
    client : distributed.Client, optional
        The cluster; by default a ``LocalCluster`` of `n_workers`
        single-threaded worker processes, without dask's work stealing
        (`CLUSTER_SETTINGS`), is started and closed again.
    tile_size : int, optional
        Square tiles of this many items a side. By default the tiles are
        balanced by their work for the cluster's worker threads: large in
        the middle of the run, from a quarter of a worker's share, and finer at its
        end, down to 1/32 of it, so that the workers finish together.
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
    target.open(lambda: _fingerprint(packed))
    if n < 2:
        return target.finish()

    own = client is None
    if own:
        import dask

        # Without dask's work stealing: see CLUSTER_SETTINGS.
        with dask.config.set(CLUSTER_SETTINGS):
            cluster = distributed.LocalCluster(n_workers=n_workers, threads_per_worker=1,
                                               processes=True, dashboard_address=":0")
        client = distributed.Client(cluster)
    try:
        threads = sum(client.nthreads().values())
        if tile_size is None:
            plan = _plan(offsets[1:] - offsets[:-1], threads)
        else:
            plan = [t for t in _tiles(n, tile_size) if _pairs(*t)]
        _run(client, packed, n, plan, target, progress, threads)
    finally:
        if own:
            client.close()
            cluster.close()
    return target.finish()


def _run(client, packed, n, plan, target, progress, slots):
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
    direct = _direct(client)
    values, offsets, dims, _ = packed
    # The first piece of each worker thread carries its own items in its
    # message, so that it starts as soon as it arrives; the collection is
    # scattered meanwhile, to one worker, under a key of this run alone, for
    # the pieces after them: each other worker fetches it from there while
    # its first piece runs, and keeps it while tiles are still to come.
    first = _first_wave(todo, offsets, dims, slots, _CARRIED * max(len(values), dims))
    tiles, futures = {}, []
    data, token = None, uuid.uuid4().hex

    def submit(batch, carried=False):
        # One call submits them all (a submit each costs a few milliseconds);
        # the scheduler starts them in the plan's order (largest first) as
        # workers come free.
        name = token if carried else data.key
        keys = [f"pointproto-tile-{name}-{r0}-{r1}-{c0}-{c1}" for r0, r1, c0, c1 in batch]
        tiles.update(zip(keys, batch))
        if carried:
            own = [_own(packed, *tile) for tile in batch]
            args = [[part for part, _ in own], *zip(*(corners for _, corners in own))]
        else:
            args = [[data] * len(batch), *zip(*batch)]
        submitted = client.map(_tile, *args, key=keys, pure=True)
        futures.extend(submitted)
        return submitted

    finished, rescued = False, 0
    try:
        pending = distributed.as_completed(submit(todo[:first], carried=True))
        if first < len(todo):
            data, = client.scatter([packed], hash=False, direct=direct)
            pending.update(submit(todo[first:]))
        for batch in pending.batches():
            lost = [future for future in batch if future.status == "cancelled"]
            if lost and data is not None and data.status == "cancelled" and rescued < _RESCUES:
                # Every worker holding the collection was lost before another
                # had fetched it, which cancels the tiles still to come: the
                # collection goes out again, to every worker this time, and
                # those tiles with it.
                rescued += 1
                data.release()
                data, = client.scatter([packed], broadcast=True, hash=False, direct=direct)
                pending.update(submit([tiles[future.key] for future in lost]))
                batch = [future for future in batch if future.status != "cancelled"]
            for future, block in zip(batch, _blocks_of(client, batch, direct)):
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
        if data is not None:
            data.release()


# The first pieces carry at most this many times the collection's values
# in their messages (one piece per worker thread, each with its rows and
# columns: about twice the collection for 8 threads).
_CARRIED = 4
# How many times a run sends out its collection again after losing it.
_RESCUES = 3


def _direct(client):
    """Whether to fetch the blocks from the workers themselves rather than
    through the scheduler (one hop instead of two): the client's own
    setting when it has one, else yes for a LocalCluster of this process,
    whose workers this process can reach, and dask's default otherwise."""
    import distributed

    if client.direct_to_workers is not None:
        return client.direct_to_workers
    return True if isinstance(getattr(client, "cluster", None), distributed.LocalCluster) else None


def _blocks_of(client, batch, direct=None, attempts=3):
    """The blocks of finished tiles, fetched in one call (from the workers
    themselves when `direct`). Fetching can fail on a connection closed
    under it while the workers still hold the blocks; they are asked for
    again, through the scheduler. (distributed's
    as_completed(with_results=True) loses a future whose fetch fails that
    way and then waits for ever.)"""
    import distributed

    for attempt in range(attempts):
        try:
            return client.gather(batch, direct=direct if attempt == 0 else None)
        except distributed.comm.CommClosedError:
            if attempt + 1 == attempts:
                raise
    raise AssertionError("not reached")


def _pairs(r0, r1, c0, c1):
    """The pairs of the upper triangle in one tile."""
    if (r0, r1) == (c0, c1):
        return (r1 - r0) * (r1 - r0 - 1) // 2
    return (r1 - r0) * (c1 - c0)
