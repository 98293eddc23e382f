"""pointproto: distances between spike trains and point patterns, prototypes of
collections of them, distance matrices, and plots.

    import numpy as np, pointproto as pp
    pp.vp_distance([0.1, 0.5, 0.9], [0.12, 0.8], shift_cost=2).distance
    pp.pairwise_distances(trains, metric="vp", shift_cost=20, n_jobs=4)

Every function goes through the library's checked layer, which refuses bad
input before anything is computed; the package reports a refusal as a
ValueError or TypeError naming the argument and the first bad index.
Results are those of the library's routines, except that a distance is the
direct sum of the matching returned (never negative, 0 for an item against
itself) and msu_distance is never capped; the routines themselves, with
their own bits, are in pointproto.raw, one to one. The plots are in
pointproto.plotting (matplotlib), the dask engine in pointproto.distributed.
"""

from . import raw
from .distances import (Distance, Matching, VpProfile, msu_distance, multiunit_distance,
                        optimal_distance, pattern_distance, vanrossum_distance, vp_distance,
                        vp_distance_profile)
from .io import load_trains, save_trains
from .matrices import (cross_distances, pairwise_distances, pairwise_distances_chunked,
                       squareform)
from .prototypes import (PatternPrototype, TrainPrototype, grid_prototype, marginal_prototype,
                         msu_prototype, vp_prototype)

__all__ = [
    "raw", "Distance", "Matching", "TrainPrototype", "PatternPrototype",
    "vp_distance", "msu_distance", "pattern_distance", "optimal_distance",
    "vanrossum_distance", "multiunit_distance", "vp_distance_profile", "VpProfile",
    "pairwise_distances_chunked", "squareform", "load_trains", "save_trains",
    "vp_prototype", "msu_prototype", "grid_prototype", "marginal_prototype",
    "pairwise_distances", "cross_distances",
    "plot_raster", "plot_matching", "plot_prototype", "plot_vp_profile",
]


def __getattr__(name):
    # The version is the library's (one source: include/pointproto.h).
    if name == "__version__":
        from . import _batch
        return _batch.library().pointproto_version().decode()
    # The plots load matplotlib only when first asked for.
    if name in ("plot_raster", "plot_matching", "plot_prototype", "plot_vp_profile"):
        from . import plotting
        return getattr(plotting, name)
    if name == "sklearn":  # loads scikit-learn only when asked for
        import importlib
        return importlib.import_module(".sklearn", __name__)
    raise AttributeError(f"module 'pointproto' has no attribute {name!r}")
