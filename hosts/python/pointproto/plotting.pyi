# Types of the public functions of pointproto.plotting. tests/test_stubs.py
# checks that every function here has the parameters and defaults of the code.
import os
from collections.abc import Callable, Hashable, Mapping, Sequence
from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray
from matplotlib.axes import Axes

from .prototypes import TrainPrototype



# A spike train: times as an array, a list, a neo.SpikeTrain or a quantities array.
Train = ArrayLike
# A cost per unit of time: a number, or a quantities value such as 20 / pq.s.
Cost = float | Any
# A collection: a sequence or mapping of trains or patterns, or a pandas DataFrame.
Items = Sequence[ArrayLike] | Mapping[Hashable, ArrayLike] | Any
Labels = ArrayLike | str | None
Weights = ArrayLike | Mapping[Hashable, float] | None
Progress = bool | Callable[[int, int], Any]


def pattern_styles(n: int) -> list[tuple[tuple[float, float, float, float], str]]: ...

def plot_raster(trains: Items | None, prototype: ArrayLike | TrainPrototype | None = None, ax: Axes | None = None, color: Any = 'black', prototype_color: Any = 'tab:red', *, labels: Labels = None, unit: str | None = None, max_labels: int = 20) -> Axes: ...

def plot_matching(x: ArrayLike, y: ArrayLike, result: Any, ax: Axes | None = None, *, unit: str | None = None, names: tuple[str, str] = ('x', 'y')) -> Axes: ...

def plot_prototype(patterns: Items | None, result: Any, ax: Axes | None = None, *, points: ArrayLike | None = None, labels: Labels = None, label_order: Sequence[Hashable] | None = None, columns: Sequence[str] | None = None, unit: str | None = None) -> Axes: ...

def plot_vp_profile(profile: Any, ax: Axes | None = None, q_max: float | None = None, **style: Any) -> Axes: ...
