"""Independent formulations the tests compare with: the direct sum of a
matching's costs, written out here from the cost model's definition."""

import math


def pair_cost(p, q, dim_weights, dim_kinds, power):
    """The point-pair cost: the coordinates of non-zero kind form one
    weighted Euclidean group (the root of the sum of w^2 d^2, raised to
    power); each coordinate of kind 0 adds w |d|^power on its own."""
    group = sum((w * (a - b)) ** 2 for a, b, w, k in zip(p, q, dim_weights, dim_kinds) if k)
    alone = sum(w * abs(a - b) ** power for a, b, w, k in zip(p, q, dim_weights, dim_kinds) if not k)
    return math.sqrt(group) ** power + alone


def direct_sum(x, y, match1, insert_cost=1.0, delete_cost=1.0, dim_weights=None, dim_kinds=None,
               power=1.0, **_):
    """The cost of a matching of patterns x and y: its pairs' costs plus an
    unmatched point of x at delete_cost, of y at insert_cost."""
    dims = len(x[0]) if len(x) else (len(y[0]) if len(y) else 1)
    w = [1.0] * dims if dim_weights is None else list(dim_weights)
    k = [1] * dims if dim_kinds is None else list(dim_kinds)
    total, matched = 0.0, 0
    for i, j in enumerate(match1):
        if j >= 0:
            total += pair_cost(x[i], y[j], w, k, power)
            matched += 1
    return total + (len(x) - matched) * delete_cost + (len(y) - matched) * insert_cost


def close(a, b):
    """Equal but for the rounding of a sum taken in another order."""
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)
