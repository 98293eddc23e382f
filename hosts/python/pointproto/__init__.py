"""pointproto: distances between spike trains and point patterns, prototypes of
collections of them, distance matrices, and plots.

    import numpy as np, pointproto as pp
    pp.vp_distance([0.1, 0.5, 0.9], [0.12, 0.8], shift_cost=2).distance
    pp.pairwise_distances(trains, metric="vp", shift_cost=20, n_jobs=4)

Every function checks its input before it calls the library and refuses bad
input with a ValueError or TypeError naming the argument and the first bad
index. Results are those of the library's routines bit for bit; the routines
themselves are in pointproto.raw, one to one. The plots are in
pointproto.plotting (matplotlib), the dask engine in pointproto.distributed.
"""

from . import raw
from .distances import (Distance, Matching, msu_distance, optimal_distance, pattern_distance,
                        vp_distance)
from .matrices import cross_distances, pairwise_distances
from .prototypes import (PatternPrototype, TrainPrototype, grid_prototype, marginal_prototype,
                         msu_prototype, vp_prototype)


def _version():
    # An installed package has the version of the C header it was built
    # from; a checkout used in place reads that header itself.
    try:
        from ._version import version
    except ImportError:
        import re
        from pathlib import Path
        header = Path(__file__).resolve().parents[3] / "include" / "pointproto.h"
        version = re.search(r'^#define POINTPROTO_VERSION "([^"]+)"$', header.read_text(),
                            re.M).group(1)
    return version


__version__ = _version()

__all__ = [
    "raw", "Distance", "Matching", "TrainPrototype", "PatternPrototype",
    "vp_distance", "msu_distance", "pattern_distance", "optimal_distance",
    "vp_prototype", "msu_prototype", "grid_prototype", "marginal_prototype",
    "pairwise_distances", "cross_distances",
    "plot_raster", "plot_matching", "plot_prototype",
]


def __getattr__(name):
    # The plots load matplotlib only when first asked for.
    if name in ("plot_raster", "plot_matching", "plot_prototype"):
        from . import plotting
        return getattr(plotting, name)
    raise AttributeError(f"module 'pointproto' has no attribute {name!r}")
