"""
The prototype of 50 spike trains
================================

Fifty trials of one neuron: each trial holds the same six stimulus-locked
spikes, each jittered by a few milliseconds and kept with probability 0.8,
plus background spikes. The prototype under the edit distance recovers the
locked spikes; the raster shows every trial with the prototype below.
"""

import numpy as np

import pointproto as pp

rng = np.random.default_rng(7)
locked = np.array([0.12, 0.30, 0.42, 0.75, 1.10, 1.52])   # seconds
trains = []
for _ in range(50):
    kept = locked[rng.uniform(size=locked.size) < 0.8]
    jittered = kept + rng.normal(0, 0.008, kept.size)
    background = rng.uniform(0, 2, rng.poisson(4))
    trains.append(np.sort(np.concatenate([jittered, background])))

# q = 20 per second: shifting a spike by more than 2 / q = 0.1 s costs more
# than deleting it and inserting another.
proto = pp.vp_prototype(trains, shift_cost=20)
print("prototype:", np.round(np.sort(proto.prototype), 3))
print("objective:", round(proto.objective, 3))

ax = pp.plot_raster(trains, proto, unit="s")
ax.set_title("50 trials and their prototype (q = 20 / s)")
