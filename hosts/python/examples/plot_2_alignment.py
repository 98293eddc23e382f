"""
The alignment of two spike trains
=================================

The edit distance of Victor and Purpura (1996) shifts a spike by a time t at a
cost of q·t or deletes and inserts it at a cost of 1 each, whichever is
cheaper. The alignment it returns shows which spikes were shifted (the
lines) and which were deleted from the first train or inserted from the
second. At a larger q only the closest spikes are worth shifting.
"""

import matplotlib.pyplot as plt
import numpy as np

import pointproto as pp

x = np.array([0.05, 0.21, 0.38, 0.52, 0.80, 0.95, 1.31, 1.60])
y = np.array([0.07, 0.25, 0.47, 0.83, 1.05, 1.30, 1.45, 1.90])

fig, axes = plt.subplots(2, 1, figsize=(7, 4.5), layout="constrained", sharex=True)
for ax, q in zip(axes, (5, 40)):
    result = pp.vp_distance(x, y, shift_cost=q)
    pp.plot_matching(x, y, result, ax=ax, unit="s")
    ax.set_title(f"q = {q} / s: distance {result.distance:.3f}, "
                 f"{int((result.match1 >= 0).sum())} spikes shifted", fontsize="medium")
    if ax is axes[0]:
        ax.set_xlabel("")
