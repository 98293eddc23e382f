"""
Greedy and optimal matchings
============================

Two patterns of 40 points in the unit square, matched under the same costs:
``pattern_distance`` (the greedy matching of ``stdist``) and
``optimal_distance`` (the least-cost matching, exact). With the cost of
leaving a point out set to half the cut-off, the optimal distance is the
optimal subpattern assignment (OSPA) cost of Schuhmacher, Vo and Vo (2008)
before its normalisation.
"""

import matplotlib.pyplot as plt
import numpy as np

import pointproto as pp

rng = np.random.default_rng(5)
x = rng.uniform(0, 1, (40, 2))
y = np.vstack([x[:30] + rng.normal(0, 0.03, (30, 2)), rng.uniform(0, 1, (10, 2))])

fig, axes = plt.subplots(1, 2, figsize=(10, 4.6), layout="constrained")
for ax, (name, function) in zip(axes, [("greedy", pp.pattern_distance), ("optimal", pp.optimal_distance)]):
    result = function(x, y, insert_cost=0.08, delete_cost=0.08)
    pp.plot_matching(x, y, result, ax=ax, unit="mm")
    ax.set_title(f"{name}: distance {result.distance:.4f}", fontsize="medium")
    print(name, round(result.distance, 4))
