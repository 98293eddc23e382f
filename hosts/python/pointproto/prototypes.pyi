# Types of the public functions of pointproto.prototypes. tests/test_stubs.py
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


class TrainPrototype:
    prototype: NDArray[np.float64]
    objective: float
    patterns: list[Hashable]
    def __init__(self, prototype: Any, objective: Any, patterns: Any) -> None: ...

class PatternPrototype:
    prototype: NDArray[np.float64]
    objective: float
    match: NDArray[np.int64]
    patterns: list[Hashable]
    def __init__(self, prototype: Any, objective: Any, match: Any, patterns: Any) -> None: ...

def vp_prototype(trains: Items | None = None, *, points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, dropna: bool = False, weights: Weights = None, max_size: int | None = None, shift_cost: Cost = 1.0, insert_cost: float = 1.0, delete_cost: float = 1.0, tolerance: float = 0.0, cand_gap: float = 0.0, progress: Progress = False) -> TrainPrototype: ...

def msu_prototype(trains: Items | None = None, *, points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, dropna: bool = False, weights: Weights = None, max_size: int | None = None, shift_cost: Cost = 1.0, insert_cost: float = 1.0, delete_cost: float = 1.0, tolerance: float = 0.0, cand_gap: float = 0.0, progress: Progress = False) -> TrainPrototype: ...

def grid_prototype(patterns: Items | None = None, *, points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, dropna: bool = False, weights: Weights = None, insert_cost: float = 1.0, delete_cost: float = 1.0, dim_weights: ArrayLike | float | None = None, dim_kinds: ArrayLike | int | None = None, power: float = 1.0, dim_tolerance: float = 0.0, dim_max_values: int = 0, max_candidates: int = 1000000, progress: Progress = False) -> PatternPrototype: ...

def marginal_prototype(patterns: Items | None = None, *, points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, dropna: bool = False, weights: Weights = None, max_size: int | None = None, insert_cost: float = 1.0, delete_cost: float = 1.0, dim_weights: ArrayLike | float | None = None, dim_kinds: ArrayLike | int | None = None, power: float = 1.0, tolerance: float = 0.0, search_depth: int = 0, greedy_only: bool = True, lattice_sizes: int | Sequence[int] = 3, spacing_frac: float = 0.1, dim_tolerance: float = 0.0, max_lattice: int = 1000000, progress: Progress = False) -> PatternPrototype: ...
