"""
A prototype of twelve point patterns
====================================

Twelve patterns of cells in a square of 100 µm, each a noisy copy of five
cell positions with some cells missing and a few extra ones. The marginal
prototype finds a pattern close, in the sum of matching distances, to all
twelve; each collection point is joined to its prototype partner, and the
legend says which colour and marker is which pattern.
"""

import numpy as np

import pointproto as pp

rng = np.random.default_rng(11)
centres = np.array([[20, 25], [70, 20], [50, 55], [25, 80], [80, 75]], float)
patterns = []
for _ in range(12):
    kept = centres[rng.uniform(size=len(centres)) < 0.85]
    extra = rng.uniform(0, 100, (rng.poisson(1), 2))
    patterns.append(np.vstack([kept + rng.normal(0, 3, kept.shape), extra]))

# A point farther than 10 µm from its partner costs more than leaving both unmatched.
result = pp.marginal_prototype(patterns, insert_cost=5, delete_cost=5)
print("prototype points:\n", np.round(result.prototype, 1))
print("objective:", round(result.objective, 2))

ax = pp.plot_prototype(patterns, result, unit="µm")
