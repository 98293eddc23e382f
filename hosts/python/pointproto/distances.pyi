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


class VpProfile:
    breakpoints: NDArray[np.float64]
    slopes: NDArray[np.float64]
    intercepts: NDArray[np.float64]
    pairs: NDArray[np.int64]
    def __init__(self, breakpoints: Any, slopes: Any, intercepts: Any, pairs: Any) -> None: ...
    def __call__(self, q: ArrayLike) -> Any: ...
    def plot(self, ax: Any = None, q_max: float | None = None, **style: Any) -> Any: ...

def msu_distance(a: Train, b: Train, shift_cost: Cost = 1.0, unmatched_cost: float = 1.0) -> Distance: ...

def pattern_distance(x: ArrayLike, y: ArrayLike, insert_cost: float = 1.0, delete_cost: float = 1.0, dim_weights: ArrayLike | float | None = None, dim_kinds: ArrayLike | int | None = None, power: float = 1.0, tolerance: float = 0.0, search_depth: int = 0, greedy_only: bool = True) -> Matching: ...

def vp_distance(a: Train, b: Train, shift_cost: Cost = 1.0, insert_cost: float = 1.0, delete_cost: float = 1.0, shift_costs: Sequence[Cost] | None = None, banded: bool = False) -> Matching | Distance: ...

def vp_distance_profile(a: Train, b: Train, insert_cost: float = 1.0, delete_cost: float = 1.0) -> VpProfile: ...

def vanrossum_distance(a: Train | Sequence[Train] | Mapping[Hashable, Train], b: Train | Sequence[Train] | Mapping[Hashable, Train], time_constant: float | Any = 1.0, unit_mixing: float = 0.0, *, units_a: Sequence[Hashable] | str | None = None, units_b: Sequence[Hashable] | str | None = None, time_stop: float | Sequence[float] | None = None) -> Distance: ...

def multiunit_distance(a: Train, b: Train, units_a: Sequence[Hashable] | None = None, units_b: Sequence[Hashable] | None = None, shift_cost: Cost = 1.0, label_cost: float = 1.0, insert_cost: float = 1.0, delete_cost: float = 1.0) -> Matching: ...

def optimal_distance(x: ArrayLike, y: ArrayLike, insert_cost: float = 1.0, delete_cost: float = 1.0, dim_weights: ArrayLike | float | None = None, dim_kinds: ArrayLike | int | None = None, power: float = 1.0, label_cost: float = 1.0, *, marks: tuple[Sequence[Hashable], Sequence[Hashable]] | None = None, normalize: str | None = None, cutoff: float | None = None, order: float | None = None) -> Matching: ...
