# Types of the public functions of pointproto.distributed. tests/test_stubs.py
# checks that every function here has the parameters and defaults of the code.
import os
from collections.abc import Callable, Hashable, Mapping, Sequence
from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray



# A spike train: times as an array, a list, a neo.SpikeTrain or a quantities array.
Train = ArrayLike
# A cost per unit of time: a number, or a quantities value such as 20 / pq.s.
Cost = float | Any
# A collection: a sequence or mapping of trains or patterns, or a pandas DataFrame.
Items = Sequence[ArrayLike] | Mapping[Hashable, ArrayLike] | Any
Labels = ArrayLike | str | None
Weights = ArrayLike | Mapping[Hashable, float] | None
Progress = bool | Callable[[int, int], Any]

# The dask settings of the default cluster (dask.config.set around a cluster's creation).
CLUSTER_SETTINGS: dict[str, Any]


def pairwise_distances(collection: Items | None = None, metric: str = 'vp', *, client: Any = None, tile_size: int | None = None, out: NDArray[np.float64] | str | os.PathLike[str] | None = None, n_workers: int | None = None, progress: Progress = False, points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, dropna: bool = False, **settings: Any) -> NDArray[np.float64]: ...
