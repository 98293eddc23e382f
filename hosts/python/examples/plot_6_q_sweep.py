"""
Sweeping the shift cost q
=========================

Decoding studies compute the edit distance at many shift costs q and keep
the q that separates the stimuli best. ``pairwise_distances`` takes a list
of shift costs and returns one matrix per q, each bit for bit the matrix at
that q alone. For one pair, ``vp_distance_profile`` gives the distance at
every q at once: a concave broken line with at most one piece per number of
matched pairs.

Here 20 trials of each of two stimuli whose spikes come about 60 ms apart,
with the same mean spike count. The decoding measure is the fraction of
trials whose nearest other trial (ties shared) is of the same stimulus: at
q = 0 the distance only compares spike counts and decodes near chance; as q
grows the timing counts, until at large q every spike is deleted and
inserted rather than shifted and the counts rule again.
"""

import matplotlib.pyplot as plt
import numpy as np

import pointproto as pp

rng = np.random.default_rng(4)
early = [np.sort(rng.normal(0.30, 0.03, rng.poisson(8))) for _ in range(20)]
late = [np.sort(rng.normal(0.36, 0.03, rng.poisson(8))) for _ in range(20)]
trains = early + late
stimulus = np.repeat([0, 1], 20)
same = stimulus[:, None] == stimulus[None, :]

qs = [0, 1, 2, 5, 10, 20, 50, 100, 200, 1000]
matrices = pp.pairwise_distances(trains, metric="vp", shift_costs=qs)
accuracy = []
for m in matrices:
    d = m + np.diag(np.full(len(trains), np.inf))
    nearest = d == d.min(axis=1, keepdims=True)
    accuracy.append(((nearest & same).sum(axis=1) / nearest.sum(axis=1)).mean())
for q, a in zip(qs, accuracy):
    print(f"q = {q:>4} / s: nearest trial of the same stimulus {a:.2f}")

fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4), layout="constrained")
left.semilogx([max(q, 0.5) for q in qs], accuracy, "o-")
left.axhline(0.5, color="0.6", lw=1, ls="--", label="chance")
left.set_xlabel("shift cost q (1 / s; q = 0 drawn at 0.5)")
left.set_ylabel("nearest-trial decoding accuracy")
left.set_ylim(0, 1.05)
left.legend(loc="lower left", frameon=False)
left.set_title("decoding the stimulus at each q", fontsize="medium")
profile = pp.vp_distance_profile(early[0], late[0])
pp.plot_vp_profile(profile, ax=right, q_max=200)
right.set_xlabel("shift cost q (1 / s)")
right.set_ylabel("edit distance")
right.set_title("one pair: the distance at every q", fontsize="medium")
