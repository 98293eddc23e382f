# Types of the public functions of pointproto.io. tests/test_stubs.py
# checks that every function here has the parameters and defaults of the code.
import os
from collections.abc import Callable, Iterator, Hashable, Mapping, Sequence
from typing import Any

import numpy as np
from numpy.typing import ArrayLike, NDArray



def load_trains(path: str | os.PathLike[str], blank: str = 'skip', edges: tuple[float, float] | None = None, comment: str = '#') -> list[NDArray[np.float64]]: ...

def save_trains(path: str | os.PathLike[str], trains: Sequence[ArrayLike]) -> None: ...
