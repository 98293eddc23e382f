# Types of the public functions of pointproto.matrices. tests/test_stubs.py
# checks that every function here has the parameters and defaults of the code.
import os
from collections.abc import Callable, Iterator, Hashable, Mapping, Sequence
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



def cross_distances(a: Train, b: Train, metric: str = 'vp', n_jobs: int | None = None, progress: Progress = False, *, rows: tuple[int, int] | None = None, align: str | None = None, **settings: Any) -> NDArray[np.float64]: ...

def pairwise_distances(X: Items | None = None, Y: Items | None = None, metric: str = 'vp', n_jobs: int | None = None, progress: Progress = False, condensed: bool = False, *, out: NDArray[np.float64] | None = None, as_frame: bool = False, errors: str = 'raise', points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, dropna: bool = False, align: str | None = None, **settings: Any) -> NDArray[np.float64] | Any: ...

def squareform(X: ArrayLike, checks: bool = True) -> NDArray[np.float64]: ...

def pairwise_distances_chunked(X: Items, Y: Items | None = None, reduce_func: Callable[[NDArray[np.float64], int], Any] | None = None, metric: str = 'vp', n_jobs: int | None = None, working_memory: float | None = None, **settings: Any) -> Iterator[Any]: ...
