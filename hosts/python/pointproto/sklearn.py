"""scikit-learn on spike trains and point patterns: a transformer that turns
a collection into a precomputed distance matrix, sparse neighbour graphs
computed tile by tile over the upper triangle (each pair once, never an
n x n array), and the medoid of a collection.

    from sklearn.cluster import DBSCAN
    from sklearn.pipeline import Pipeline
    from pointproto.sklearn import TrainDistances, radius_neighbors_graph

    Pipeline([("d", TrainDistances(metric="vp", shift_cost=20)),
              ("c", DBSCAN(eps=3, metric="precomputed"))]).fit_predict(trains)
    DBSCAN(eps=3, metric="precomputed").fit_predict(
        radius_neighbors_graph(trains, 3, mode="distance", shift_cost=20))

Every distance is the checked layer's, computed on n_jobs threads; a tile
of distances is at most working_memory MiB (scikit-learn's setting by
default).
"""

import math

import numpy as np
import scipy.sparse
from sklearn.base import BaseEstimator, TransformerMixin

from . import _batch
from . import matrices as _matrices

# The settings TrainDistances takes as parameters (None: the metric's
# default, and not passed on: a metric refuses a setting it does not read).
_SETTINGS = ("shift_cost", "shift_costs", "insert_cost", "delete_cost", "unmatched_cost",
             "time_constant", "label_cost", "dim_weights", "dim_kinds", "power", "tolerance",
             "search_depth", "greedy_only", "unit_mixing")


class TrainDistances(TransformerMixin, BaseEstimator):
    """Distances to the collection seen by fit, as a precomputed matrix.

    fit(X) keeps the collection X; transform(Y) gives the len(Y) x len(X)
    matrix of distances from every item of Y to every item of X (for
    estimators with metric="precomputed": DBSCAN, KNeighborsClassifier,
    SpectralClustering on a kernel of it...). fit_transform(X) is X's own
    square matrix, zero on the diagonal.

    Parameters
    ----------
    metric : str
        A metric of the registry with matrices ("vp", "msu", "vanrossum",
        "stdist", "optimal").
    shift_cost, insert_cost, delete_cost, unmatched_cost, time_constant,
    label_cost, dim_weights, dim_kinds, power, tolerance, search_depth,
    greedy_only : optional
        The metric's settings (None: its default). shift_costs is not for
        estimators (it gives one matrix per value).
    n_jobs : int, optional
        Threads as joblib counts them (None: every core).
    unit_mixing : float, optional
        The mixing of units of "vanrossum" with units (None: its default).
    units : str, optional
        For the metrics that read the units of spikes ("multiunit",
        "vanrossum"): the name of an array annotation every neo.SpikeTrain
        of X has, giving the unit of each spike. None: "multiunit" takes
        every item as a list or dict of trains, one per unit (the keys are
        the units), and "vanrossum" reads no units. A sequence of units per
        train belongs to one collection, not to an estimator: give it to
        pairwise_distances or the graphs.
    align : {None, "start"}
        As for pairwise_distances: "start" shifts every neo.SpikeTrain by
        its t_start.
    time_stop : float, optional
        For "vanrossum": the end of every train's observation window. None
        (the default): the t_stop of every neo.SpikeTrain (less its t_start
        with align="start"), the whole line for other trains.
    errors : {"raise", "nan"}
        As for pairwise_distances: "nan" gives NaN rows and columns to the
        items with a value that is not finite (fit's or transform's), the
        other entries those of the finite items alone.

    Attributes
    ----------
    fit_X_ : list
        The collection seen by fit.
    n_fit_ : int
        Its number of items.

    Examples
    --------
    >>> from pointproto.sklearn import TrainDistances
    >>> trains = [[0.1, 0.5], [0.2], [], [0.1, 0.52]]
    >>> TrainDistances(shift_cost=2).fit_transform(trains).round(2)
    array([[0.  , 1.2 , 2.  , 0.04],
           [1.2 , 0.  , 1.  , 1.2 ],
           [2.  , 1.  , 0.  , 2.  ],
           [0.04, 1.2 , 2.  , 0.  ]])
    """

    def __init__(self, metric="vp", shift_cost=None, insert_cost=None, delete_cost=None,
                 unmatched_cost=None, time_constant=None, label_cost=None, dim_weights=None,
                 dim_kinds=None, power=None, tolerance=None, search_depth=None,
                 greedy_only=None, n_jobs=None, unit_mixing=None, units=None, align=None,
                 errors="raise", time_stop=None):
        self.metric = metric
        self.shift_cost = shift_cost
        self.insert_cost = insert_cost
        self.delete_cost = delete_cost
        self.unmatched_cost = unmatched_cost
        self.time_constant = time_constant
        self.label_cost = label_cost
        self.dim_weights = dim_weights
        self.dim_kinds = dim_kinds
        self.power = power
        self.tolerance = tolerance
        self.search_depth = search_depth
        self.greedy_only = greedy_only
        self.n_jobs = n_jobs
        self.unit_mixing = unit_mixing
        self.units = units
        self.align = align
        self.errors = errors
        self.time_stop = time_stop

    def _settings(self, pair=False):
        """The keywords of the matrices: the settings given, the units
        (a pair of them, of Y and of X, for the block of transform) and
        align."""
        settings = {k: getattr(self, k) for k in _SETTINGS
                    if getattr(self, k, None) is not None}
        if self.units is not None:
            if not isinstance(self.units, str):
                raise TypeError("TrainDistances takes units= as the name of an array annotation "
                                "of every neo.SpikeTrain (or None: every item a list or dict of "
                                "trains, one per unit), not a sequence of units per train")
            settings["units"] = (self.units, self.units) if pair else self.units
        if self.time_stop is not None:
            if np.ndim(getattr(self.time_stop, "magnitude", self.time_stop)) != 0:
                raise TypeError("TrainDistances takes time_stop= as one window end for every "
                                "train (or None: every neo.SpikeTrain's t_stop), not one per "
                                "train")
            settings["time_stop"] = self.time_stop
        return settings

    def fit(self, X, y=None):
        """Keeps the collection X (checked against the metric and settings
        as a matrix of it would be, computing nothing).

        Parameters
        ----------
        X : collection
            Spike trains or point patterns, as pairwise_distances takes them.
        y : ignored

        Returns
        -------
        self

        Raises
        ------
        ValueError, TypeError
            As pairwise_distances.
        """
        items = _collection(X, self.metric)
        # The settings and every item are checked now, not at the first
        # transform (a block of no rows: nothing is computed).
        prep = _matrices._Prepared(items, None, self.metric, self._settings(),
                                   "TrainDistances.fit", dict(align=self.align), self.errors)
        _matrices.validate(prep.job, prep.flat_x, prep.sizes_x, prep.dims, "TrainDistances.fit",
                           {_batch.ARG_X: "X", _batch.ARG_Y: "X"}, marks=prep.marks_x,
                           stops=prep.stops_x)
        self.fit_X_ = items
        self.n_fit_ = len(items)
        return self

    def transform(self, X):
        """The distances from every item of X to every item seen by fit.

        Parameters
        ----------
        X : collection

        Returns
        -------
        numpy.ndarray of shape (len(X), n_fit_)

        Raises
        ------
        sklearn.exceptions.NotFittedError
            Before fit.
        """
        from sklearn.utils.validation import check_is_fitted
        check_is_fitted(self, "fit_X_")
        return _matrices.pairwise_distances(_collection(X, self.metric), self.fit_X_,
                                            metric=self.metric, n_jobs=self.n_jobs,
                                            align=self.align, errors=self.errors,
                                            **self._settings(pair=True))

    def fit_transform(self, X, y=None):
        """fit(X), then X's square matrix (symmetric, zero diagonal).

        Parameters
        ----------
        X : collection
        y : ignored

        Returns
        -------
        numpy.ndarray of shape (len(X), len(X))
        """
        self.fit(X)
        return _matrices.pairwise_distances(self.fit_X_, metric=self.metric, n_jobs=self.n_jobs,
                                            align=self.align, errors=self.errors,
                                            **self._settings())


def _collection(X, metric):
    """A collection as a list of items (a 2-D numeric array is a list of
    its rows: trains of equal length; a DataFrame has a label column)."""
    if scipy.sparse.issparse(X):
        raise TypeError("a sparse matrix is no collection of spike trains or point patterns: "
                        "sparse input is not supported")
    if isinstance(X, dict):
        return list(X.values())
    from . import _checked, _inputs
    if _inputs._is_frame(X):
        kind = "train" if _checked.metric(metric).trains else "pattern"
        return list(_inputs.collection(X, "X", kind, need_items=True).items)
    return list(_inputs.neo_items(X))


def _prepared(X, metric, settings, what):
    settings = dict(settings)
    form = dict(align=settings.pop("align", None))
    errors = settings.pop("errors", "raise")
    return _matrices._Prepared(X, None, metric, settings, what, form, errors)


def _tile_side(working_memory):
    """The side of a square tile of distances of at most working_memory MiB
    (at least 1)."""
    return max(1, math.isqrt(_matrices._chunk_rows(1, working_memory)))


def _triangle_tiles(prep, n_jobs, working_memory, what):
    """(a, b, tile) over the upper triangle of the square matrix, each
    unordered pair of items computed once: tile[r, c] is entry (a + r, b +
    c) as pairwise_distances gives it (the distance from the earlier item to
    the later one). A tile on the diagonal (a == b) is the whole symmetric
    square of its items, zero on its diagonal, from their condensed matrix;
    one off it (b > a) is the block of its rows against its columns. The
    tiles come row band after row band, each band from the diagonal
    rightwards: every item meets the other items in increasing order."""
    threads = _matrices.jobs(n_jobs)
    n = prep.shape[0]
    fx, sx = prep.flat_x, prep.sizes_x
    names = {_batch.ARG_X: "X", _batch.ARG_Y: "X"}
    # The whole collection is checked first, so that a refusal names the
    # item by its place in X, not in a tile.
    _matrices.validate(prep.job, fx, sx, prep.dims, what, names, prep.coll_x,
                       prep.marks_x, prep.stops_x)
    side = _tile_side(working_memory)
    bar = _matrices._progress.bar(False, 0, "", "")
    for a in range(0, n, side):
        end_a = min(a + side, n)
        size = end_a - a
        rows = np.arange(a, end_a)
        square = np.empty((size, size))
        _matrices._condensed(prep.job, fx[a:end_a], sx[a:end_a], prep.dims, threads, bar,
                             square.reshape(-1)[:size * (size - 1) // 2], what, names,
                             marks=prep.marks_of(a, end_a), stops=prep.stops_of(a, end_a))
        yield a, a, prep.finish(_matrices._spread(square), rows, rows)
        for b in range(end_a, n, side):
            end_b = min(b + side, n)
            tile = _matrices._block(prep.job, fx[a:end_a], sx[a:end_a], fx[b:end_b],
                                    sx[b:end_b], prep.dims, threads, bar, None, what,
                                    marks=(prep.marks_of(a, end_a), prep.marks_of(b, end_b)),
                                    stops=(prep.stops_of(a, end_a), prep.stops_of(b, end_b)))
            yield a, b, prep.finish(tile, rows, np.arange(b, end_b))


def _check_mode(mode):
    if mode not in ("distance", "connectivity"):
        raise ValueError(f'mode must be "distance" or "connectivity", not {mode!r}')


def radius_neighbors_graph(X, radius, metric="vp", mode="connectivity", include_self=False,
                           n_jobs=None, working_memory=None, **settings):
    """The sparse graph of the pairs of items within radius of each other,
    as sklearn.neighbors.radius_neighbors_graph makes it, computed tile by
    tile over the upper triangle of the matrix (each pair once, at most
    working_memory MiB of distances at a time, never n x n).

    Parameters
    ----------
    X : collection
        Spike trains or point patterns, as pairwise_distances takes them.
    radius : float
        Pairs at distance <= radius are neighbours.
    metric : str
        A metric of the registry with matrices.
    mode : {"connectivity", "distance"}
        Entries: ones (scikit-learn's default), or the distances (a
        distance of 0 kept as an explicit entry): what estimators with
        metric="precomputed" need.
    include_self : bool
        Keep each item as its own neighbour (the diagonal).
    n_jobs : int, optional
        Threads as joblib counts them.
    working_memory : float, optional
        MiB per tile of distances (scikit-learn's setting by default).
    **settings :
        The metric's settings, and as for pairwise_distances: units= or
        marks= (one sequence per item, the name of an array annotation of
        every neo.SpikeTrain, or for "multiunit" none: every item a list or
        dict of trains, one per unit), align=, time_stop= (for "vanrossum";
        by default every neo.SpikeTrain's t_stop), errors= ("nan": an item with
        a value that is not finite is at distance NaN from every item,
        which makes it no neighbour; the other entries are those of the
        finite items alone, to the bit).

    Returns
    -------
    scipy.sparse.csr_matrix of shape (n, n)
        For estimators with metric="precomputed" (DBSCAN, HDBSCAN,
        SpectralClustering with affinity="precomputed_nearest_neighbors",
        Isomap).

    Raises
    ------
    ValueError
        radius not a number >= 0, and as pairwise_distances.

    Examples
    --------
    >>> from pointproto.sklearn import radius_neighbors_graph
    >>> g = radius_neighbors_graph([[0.1], [0.15], [3.0]], 0.2, mode="distance", shift_cost=2)
    >>> g.toarray()
    array([[0. , 0.1, 0. ],
           [0.1, 0. , 0. ],
           [0. , 0. , 0. ]])
    """
    _check_mode(mode)
    radius = float(radius)
    if not radius >= 0:
        raise ValueError(f"radius must be a number >= 0, not {radius!r}")
    prep = _prepared(X, metric, settings, "radius_neighbors_graph")
    if prep.layers:
        raise ValueError("a neighbour graph takes one shift_cost, not shift_costs")
    n = prep.shape[0]
    rows, cols, values = [], [], []
    for a, b, tile in _triangle_tiles(prep, n_jobs, working_memory, "radius_neighbors_graph"):
        r, c = np.nonzero(tile <= radius)
        if a == b:  # the square of a band: each pair above its diagonal
            above = c > r
            r, c = r[above], c[above]
        rows.append(r + a)
        cols.append(c + b)
        values.append(tile[r, c])
    i = np.concatenate(rows) if rows else np.empty(0, np.int64)
    j = np.concatenate(cols) if cols else np.empty(0, np.int64)
    d = np.concatenate(values) if values else np.empty(0)
    # Both orders of every pair, as the square matrix mirrors them.
    i, j, d = np.concatenate([i, j]), np.concatenate([j, i]), np.concatenate([d, d])
    if include_self:
        own = np.flatnonzero(~np.isin(np.arange(n), prep.bad_x))
        i, j, d = np.concatenate([i, own]), np.concatenate([j, own]), \
            np.concatenate([d, np.zeros(own.size)])
    # Each row by increasing distance (ties by index), as scikit-learn's
    # estimators prefer a precomputed graph.
    order = np.lexsort((j, d, i))
    i, j, d = i[order], j[order], d[order]
    indptr = np.zeros(n + 1, np.int64)
    np.cumsum(np.bincount(i, minlength=n), out=indptr[1:])
    data = d if mode == "distance" else np.ones(d.size)
    # Built from its arrays, so that a distance of 0 stays an explicit entry.
    return scipy.sparse.csr_matrix((data, j.astype(np.int64), indptr), shape=(n, n))


def kneighbors_graph(X, n_neighbors, metric="vp", mode="connectivity", include_self=False,
                     n_jobs=None, working_memory=None, **settings):
    """The sparse graph of every item's n_neighbors nearest items, as
    sklearn.neighbors.kneighbors_graph makes it, tile by tile over the
    upper triangle of the matrix: each pair is computed once and feeds the
    neighbours of both its items (never n x n). Ties are broken by the
    lower index: row i holds the k smallest distances of row i of
    pairwise_distances (item i itself left out unless include_self),
    ordered by (distance, index).

    Parameters
    ----------
    X : collection
    n_neighbors : int
        Neighbours per item (at most n - 1, or n with include_self).
    metric, mode, include_self, n_jobs, working_memory, **settings :
        As for radius_neighbors_graph.

    Returns
    -------
    scipy.sparse.csr_matrix of shape (n, n)
        Each row's neighbours in increasing distance: n_neighbors of them
        (with errors="nan", none in the row of an item that is not finite,
        and at most the number of other finite items).

    Raises
    ------
    ValueError
        n_neighbors below 1 or above what the collection has.

    Examples
    --------
    >>> from pointproto.sklearn import kneighbors_graph
    >>> kneighbors_graph([[0.1], [0.15], [3.0]], 1, mode="distance", shift_cost=2).toarray()
    array([[0. , 0.1, 0. ],
           [0.1, 0. , 0. ],
           [2. , 0. , 0. ]])
    """
    _check_mode(mode)
    prep = _prepared(X, metric, settings, "kneighbors_graph")
    if prep.layers:
        raise ValueError("a neighbour graph takes one shift_cost, not shift_costs")
    n = prep.shape[0]
    most = n if include_self else n - 1
    from . import _inputs
    k = _inputs.integer(n_neighbors, "n_neighbors", 1, max(most, 1))
    if k > most:
        raise ValueError(f"n_neighbors = {k}, but the collection has {most} other items")
    # Every item's k best so far, in increasing (distance, index): NaN
    # marks a place not yet filled, which sorts after every distance.
    best = np.full((n, k), np.nan)
    best_at = np.full((n, k), -1, np.int64)
    for a, b, tile in _triangle_tiles(prep, n_jobs, working_memory, "kneighbors_graph"):
        rows, columns = np.arange(a, a + tile.shape[0]), np.arange(b, b + tile.shape[1])
        if a == b and not include_self:
            np.fill_diagonal(tile, np.nan)  # an item is not its own neighbour
        _keep_best(best, best_at, rows, tile, columns)
        if a != b:  # the pairs below the diagonal: the tile's columns
            _keep_best(best, best_at, columns, tile.T, rows)
    # A place still NaN is no neighbour: with errors="nan", the rows of the
    # items that are not finite, and rows with fewer than k finite others.
    found = ~np.isnan(best)
    indptr = np.zeros(n + 1, np.int64)
    np.cumsum(found.sum(axis=1), out=indptr[1:])
    data = best[found] if mode == "distance" else np.ones(int(indptr[-1]))
    return _csr([data], [best_at[found]], indptr, n)


def _keep_best(best, best_at, items, distances, others):
    """Merges distances[r, c] (from items[r] to others[c]) into the k best
    of every item. Every item meets the others in increasing order of index
    (see _triangle_tiles), so its k best so far come before the new ones by
    index: the k smallest of the pool by (distance, place in the pool) are
    the k smallest by (distance, index), ties to the lower index."""
    k = best.shape[1]
    width = k + len(others)
    # A few rows at a time, about 2 MB of pool (its temporaries stay in
    # the caches and never exceed a tile's worth).
    step = max(1, min(distances.size, 2**18) // width)
    for start in range(0, len(items), step):
        part = items[start:start + step]
        pool = np.concatenate([best[part], distances[start:start + step]], axis=1)
        # Only what is not above a row's k-th smallest value can be kept
        # (every place of a row with fewer than k numbers: the k-th is NaN).
        kth = np.partition(pool, k - 1, axis=1)[:, k - 1]
        row, place = np.nonzero((pool <= kth[:, None]) | np.isnan(kth)[:, None])
        value = pool[row, place]
        order = np.lexsort((place, value, row))
        # Each row has at least k candidates: its first k in that order.
        starts = np.zeros(len(part), np.int64)
        np.cumsum(np.bincount(row, minlength=len(part))[:-1], out=starts[1:])
        take = order[(starts[:, None] + np.arange(k)).reshape(-1)]
        best[part] = value[take].reshape(len(part), k)
        # A place below k is one of the k best so far, else a new one.
        place = place[take].reshape(len(part), k)
        kept = np.take_along_axis(best_at[part], np.minimum(place, k - 1), axis=1)
        best_at[part] = np.where(place < k, kept, others[np.maximum(place - k, 0)])


def _csr(data, indices, indptr, n):
    # Built from its arrays, so that a distance of 0 stays an explicit entry.
    return scipy.sparse.csr_matrix(
        (np.concatenate(data) if data else np.empty(0),
         np.concatenate(indices).astype(np.int64) if indices else np.empty(0, np.int64),
         np.asarray(indptr, dtype=np.int64)), shape=(n, n))


def medoid(X, metric="vp", n_jobs=None, working_memory=None, **settings):
    """The medoid of a collection: the item whose distances to all the
    others have the least sum (the first such item on a tie), computed
    tile by tile, each pair once (never n x n).

    Parameters
    ----------
    X : collection
    metric, n_jobs, working_memory, **settings :
        As for radius_neighbors_graph.

    Returns
    -------
    int
        The position of the medoid in X (with errors="nan", the medoid of
        the finite items alone).

    Raises
    ------
    ValueError
        An empty collection (or one without a finite item), and as
        pairwise_distances.

    Examples
    --------
    >>> from pointproto.sklearn import medoid
    >>> medoid([[0.1, 0.5], [0.2], [0.1, 0.45], [0.12, 0.5]], shift_cost=2)
    0
    """
    prep = _prepared(X, metric, settings, "medoid")
    if prep.layers:
        raise ValueError("medoid takes one shift_cost, not shift_costs")
    if prep.shape[0] == 0:
        raise ValueError("the medoid of an empty collection does not exist")
    # Each pair once: its distance goes to the sums of both items.
    sums = np.zeros(prep.shape[0])
    for a, b, tile in _triangle_tiles(prep, n_jobs, working_memory, "medoid"):
        if prep.bad_x:  # the NaN of items that are not finite count for nothing
            tile = np.where(np.isnan(tile), 0.0, tile)
        sums[a:a + tile.shape[0]] += tile.sum(axis=1)
        if a != b:  # a tile on the diagonal is the square: both orders already
            sums[b:b + tile.shape[1]] += tile.sum(axis=0)
    if len(prep.bad_x) == prep.shape[0]:
        raise ValueError("the medoid of a collection without a finite item does not exist")
    sums[prep.bad_x] = np.inf
    return int(np.argmin(sums))
