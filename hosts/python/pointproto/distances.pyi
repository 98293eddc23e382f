# Types of the public functions of pointproto.distances. tests/test_stubs.py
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


class Distance:
    distance: float
    def __init__(self, distance: Any) -> None: ...

class Matching:
    distance: float
    match1: NDArray[np.int64]
    match2: NDArray[np.int64]
    def __init__(self, distance: Any, match1: Any, match2: Any) -> None: ...

def vp_distance(a: Train, b: Train, shift_cost: Cost = 1.0, insert_cost: float = 1.0, delete_cost: float = 1.0) -> Matching: ...

def msu_distance(a: Train, b: Train, shift_cost: Cost = 1.0, unmatched_cost: float = 1.0) -> Distance: ...

def pattern_distance(x: ArrayLike, y: ArrayLike, insert_cost: float = 1.0, delete_cost: float = 1.0, dim_weights: ArrayLike | float | None = None, dim_kinds: ArrayLike | int | None = None, power: float = 1.0, tolerance: float = 0.0, search_depth: int = 0, greedy_only: bool = True) -> Matching: ...

def optimal_distance(x: ArrayLike, y: ArrayLike, insert_cost: float = 1.0, delete_cost: float = 1.0, dim_weights: ArrayLike | float | None = None, dim_kinds: ArrayLike | int | None = None, power: float = 1.0) -> Matching: ...
