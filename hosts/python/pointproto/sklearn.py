"""scikit-learn on spike trains and point patterns: a transformer that turns
a collection into a precomputed distance matrix, sparse neighbour graphs
computed block by block (never an n x n array), and the medoid of a
collection.

    from sklearn.cluster import DBSCAN
    from sklearn.pipeline import Pipeline
    from pointproto.sklearn import TrainDistances, radius_neighbors_graph

    Pipeline([("d", TrainDistances(metric="vp", shift_cost=20)),
              ("c", DBSCAN(eps=3, metric="precomputed"))]).fit_predict(trains)
    DBSCAN(eps=3, metric="precomputed").fit_predict(
        radius_neighbors_graph(trains, 3, mode="distance", shift_cost=20))

Every distance is the checked layer's, computed on n_jobs threads; a block
of rows is at most working_memory MiB (scikit-learn's setting by default).
"""

import numpy as np
import scipy.sparse
from sklearn.base import BaseEstimator, TransformerMixin

from . import _batch
from . import matrices as _matrices

# The settings TrainDistances takes as parameters (None: the metric's
# default, and not passed on: a metric refuses a setting it does not read).
_SETTINGS = ("shift_cost", "shift_costs", "insert_cost", "delete_cost", "unmatched_cost",
             "time_constant", "label_cost", "dim_weights", "dim_kinds", "power", "tolerance",
             "search_depth", "greedy_only")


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
                 greedy_only=None, n_jobs=None):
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

    def _settings(self):
        return {k: getattr(self, k) for k in _SETTINGS
                if getattr(self, k, None) is not None}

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
                                   "TrainDistances.fit")
        _matrices.validate(prep.job, prep.flat_x, prep.sizes_x, prep.dims, "TrainDistances.fit",
                           {_batch.ARG_X: "X", _batch.ARG_Y: "X"})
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
        return _matrices.cross_distances(_collection(X, self.metric), self.fit_X_, metric=self.metric,
                                         n_jobs=self.n_jobs, **self._settings())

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
    return _matrices._Prepared(X, None, metric, settings, what, form)


def _row_blocks(prep, n_jobs, working_memory):
    """(begin, block) of the square matrix, block after block."""
    threads = _matrices.jobs(n_jobs)
    n = prep.shape[0]
    rows = _matrices._chunk_rows(n, working_memory)
    for begin in range(0, n, rows):
        end = min(begin + rows, n)
        yield begin, _matrices._square_rows(prep, begin, end, threads)


def _upper_blocks(prep, n_jobs, working_memory):
    """(begin, block) of the matrix above the diagonal: rows begin .. end - 1
    against the items from begin on: entry (r, c) is the pair (begin + r,
    begin + c), wanted only where c > r (the earlier item first, as
    pairwise_distances takes it); each pair of the matrix is computed once."""
    threads = _matrices.jobs(n_jobs)
    n = prep.shape[0]
    rows = _matrices._chunk_rows(n, working_memory)
    for begin in range(0, n, rows):
        end = min(begin + rows, n)
        block = _matrices._block(prep.job, prep.flat_x[begin:end], prep.sizes_x[begin:end],
                                 prep.flat_x[begin:], prep.sizes_x[begin:], prep.dims, threads,
                                 _matrices._progress.bar(False, 0, "", ""), None,
                                 "pointproto.sklearn")
        yield begin, prep.finish(block, np.arange(begin, end), np.arange(begin, n))


def _check_mode(mode):
    if mode not in ("distance", "connectivity"):
        raise ValueError(f'mode must be "distance" or "connectivity", not {mode!r}')


def radius_neighbors_graph(X, radius, metric="vp", mode="connectivity", include_self=False,
                           n_jobs=None, working_memory=None, **settings):
    """The sparse graph of the pairs of items within radius of each other,
    as sklearn.neighbors.radius_neighbors_graph makes it, computed block of
    rows by block of rows (at most working_memory MiB of distances at a
    time, never n x n).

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
        MiB per block of rows.
    **settings :
        The metric's settings.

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
    for begin, block in _upper_blocks(prep, n_jobs, working_memory):
        r, c = np.nonzero(block <= radius)
        above = c > r
        r, c = r[above], c[above]
        rows.append(r + begin)
        cols.append(c + begin)
        values.append(block[r, c])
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
    sklearn.neighbors.kneighbors_graph makes it, block of rows by block of
    rows (never n x n). Ties are broken by the lower index.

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
        Each row's neighbours in increasing distance.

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
    data, indices, indptr = [], [], [0]
    for begin, block in _row_blocks(prep, n_jobs, working_memory):
        for r in range(block.shape[0]):
            row = block[r].copy()
            if not include_self:
                row[begin + r] = np.inf
            # The k smallest, ties to the lower index (a stable sort).
            cols = np.argsort(row, kind="stable")[:k]
            indices.append(cols)
            data.append(block[r][cols] if mode == "distance" else np.ones(k))
            indptr.append(indptr[-1] + k)
    return _csr(data, indices, indptr, n)


def _csr(data, indices, indptr, n):
    # Built from its arrays, so that a distance of 0 stays an explicit entry.
    return scipy.sparse.csr_matrix(
        (np.concatenate(data) if data else np.empty(0),
         np.concatenate(indices).astype(np.int64) if indices else np.empty(0, np.int64),
         np.asarray(indptr, dtype=np.int64)), shape=(n, n))


def medoid(X, metric="vp", n_jobs=None, working_memory=None, **settings):
    """The medoid of a collection: the item whose distances to all the
    others have the least sum (the first such item on a tie), computed
    block by block (never n x n).

    Parameters
    ----------
    X : collection
    metric, n_jobs, working_memory, **settings :
        As for radius_neighbors_graph.

    Returns
    -------
    int
        The position of the medoid in X.

    Raises
    ------
    ValueError
        An empty collection, and as pairwise_distances.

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
    for begin, block in _upper_blocks(prep, n_jobs, working_memory):
        above = np.arange(block.shape[1])[None, :] > np.arange(block.shape[0])[:, None]
        block = np.where(above, block, 0.0)
        sums[begin:begin + block.shape[0]] += block.sum(axis=1)
        sums[begin:] += block.sum(axis=0)
    return int(np.argmin(sums))
