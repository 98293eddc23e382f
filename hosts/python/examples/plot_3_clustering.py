"""
Clustering a distance matrix
============================

Thirty trains from three firing patterns (early, late and regular spikes).
``pairwise_distances`` computes every pair on every core, in the condensed
order of :func:`scipy.spatial.distance.pdist`, so scipy's hierarchical
clustering takes it as it is. The matrix, ordered by the clustering, shows
the three groups.
"""

import matplotlib.pyplot as plt
import numpy as np
from scipy.cluster.hierarchy import dendrogram, fcluster, linkage

import pointproto as pp

rng = np.random.default_rng(3)
shapes = {
    "early": lambda: rng.uniform(0.0, 0.5, rng.poisson(12)),
    "late": lambda: rng.uniform(1.0, 1.5, rng.poisson(12)),
    "regular": lambda: np.arange(0.1, 2.0, 0.2) + rng.normal(0, 0.01, 10),
}
names, trains = [], []
for name, draw in shapes.items():
    for _ in range(10):
        names.append(name)
        trains.append(np.sort(draw()))

d = pp.pairwise_distances(trains, metric="vp", shift_cost=10, condensed=True)
tree = linkage(d, method="average")
groups = fcluster(tree, 3, criterion="maxclust")
print("groups:", groups)

fig, (left, right) = plt.subplots(1, 2, figsize=(9, 4.2), layout="constrained")
# The dendrogram lists its leaves from the bottom up; the image rows run top down.
order = dendrogram(tree, ax=left, labels=names, leaf_font_size=7, orientation="left")["leaves"][::-1]
left.set_xlabel("vp distance (q = 10 / s)")
square = pp.pairwise_distances(trains, metric="vp", shift_cost=10)
image = right.imshow(square[np.ix_(order, order)], cmap="viridis")
right.set_xlabel("train, in the order of the dendrogram")
right.set_ylabel("train")
fig.colorbar(image, ax=right, label="vp distance")
