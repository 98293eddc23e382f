# Types of the public functions of pointproto.matrices. tests/test_stubs.py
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


def pairwise_distances(collection: Items | None = None, metric: str = 'vp', n_jobs: int | None = None, progress: Progress = False, condensed: bool = False, *, points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, dropna: bool = False, **settings: Any) -> NDArray[np.float64]: ...

def cross_distances(a: Train, b: Train, metric: str = 'vp', n_jobs: int | None = None, progress: Progress = False, *, rows: tuple[int, int] | None = None, **settings: Any) -> NDArray[np.float64]: ...
