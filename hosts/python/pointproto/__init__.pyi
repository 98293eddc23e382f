# Types of the package's top level: the names of __all__, from their modules.
from . import raw as raw
from .distances import Distance as Distance
from .distances import Matching as Matching
from .distances import msu_distance as msu_distance
from .distances import optimal_distance as optimal_distance
from .distances import pattern_distance as pattern_distance
from .distances import vp_distance as vp_distance
from .distances import VpProfile as VpProfile
from .distances import multiunit_distance as multiunit_distance
from .distances import vanrossum_distance as vanrossum_distance
from .distances import vp_distance_profile as vp_distance_profile
from .io import load_trains as load_trains
from .io import save_trains as save_trains
from .matrices import pairwise_distances_chunked as pairwise_distances_chunked
from .matrices import squareform as squareform
from .plotting import plot_vp_profile as plot_vp_profile
from .matrices import cross_distances as cross_distances
from .matrices import pairwise_distances as pairwise_distances
from .plotting import plot_matching as plot_matching
from .plotting import plot_prototype as plot_prototype
from .plotting import plot_raster as plot_raster
from .prototypes import PatternPrototype as PatternPrototype
from .prototypes import TrainPrototype as TrainPrototype
from .prototypes import grid_prototype as grid_prototype
from .prototypes import marginal_prototype as marginal_prototype
from .prototypes import msu_prototype as msu_prototype
from .prototypes import vp_prototype as vp_prototype

__version__: str

__all__ = [
    "raw",
    "Distance",
    "Matching",
    "TrainPrototype",
    "PatternPrototype",
    "vp_distance",
    "msu_distance",
    "pattern_distance",
    "optimal_distance",
    "vanrossum_distance",
    "multiunit_distance",
    "vp_distance_profile",
    "VpProfile",
    "pairwise_distances_chunked",
    "squareform",
    "load_trains",
    "save_trains",
    "vp_prototype",
    "msu_prototype",
    "grid_prototype",
    "marginal_prototype",
    "pairwise_distances",
    "cross_distances",
    "plot_raster",
    "plot_matching",
    "plot_prototype",
    "plot_vp_profile",
]
