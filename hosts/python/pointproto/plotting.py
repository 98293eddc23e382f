"""Plots with matplotlib; each function draws on `ax` (a new figure's axes by
default) and returns the Axes."""

import numpy as np

from . import _inputs as inp


def _axes(ax):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt
    return plt.figure().add_subplot()


def _prototype_times(prototype):
    times = getattr(prototype, "prototype", prototype)
    array = inp._array(times, "prototype")
    if array.ndim != 1:
        raise ValueError(f"prototype must be 1-D times, not of shape {array.shape}")
    times = np.sort(np.asarray(array, dtype=np.float64))
    inp._first_bad(times, "prototype")
    return times


def plot_raster(trains, prototype=None, ax=None, color="black", prototype_color="tab:red"):
    """A raster: one row per train (train 0 at the top), a tick per time. The
    prototype (times, or a TrainPrototype) is drawn as a highlighted row
    below the trains."""
    units = inp.Units()
    coll = inp.collection(trains, "trains", "train", units=units, need_items=True)
    ax = _axes(ax)
    rows = coll.items
    if rows:
        ax.eventplot(rows[::-1], colors=color, lineoffsets=np.arange(1, len(rows) + 1),
                     linelengths=0.8)
    labels = [str(k) for k in coll.keys]
    if prototype is not None:
        times = _prototype_times(prototype)
        ax.eventplot([times], colors=prototype_color, lineoffsets=[-0.5], linelengths=1.2,
                     linewidths=2)
        ax.axhspan(-1.25, 0.25, color=prototype_color, alpha=0.12, lw=0)
    ticks = list(range(1, len(rows) + 1))
    names = labels[::-1]
    if prototype is not None:
        ticks, names = [-0.5] + ticks, ["prototype"] + names
    ax.set_yticks(ticks)
    ax.set_yticklabels(names)
    unit = f" ({units.unit.dimensionality})" if units.unit is not None else ""
    ax.set_xlabel("time" + unit)
    ax.set_ylabel("train")
    return ax


def _two_d(value, name):
    points = inp.pattern(inp._array(value, name), name, 2)
    if points.shape[1] != 2:
        raise ValueError(f"{name} must have 2 coordinates to be plotted, not {points.shape[1]}")
    return points


def _result(result, fields, what):
    if not all(hasattr(result, f) for f in fields):
        raise TypeError(f"result must be {what}, not {type(result).__name__}")


def _indexes(values, name):
    array = inp._array(values, name)
    if array.ndim != 1 or array.dtype.kind not in "iu":
        raise TypeError(f"{name} must be a 1-D array of integer indexes")
    return array


def plot_matching(x, y, result, ax=None):
    """Two 2-D patterns and a matching between them (a Matching, such as
    pattern_distance returns): a segment per matched pair, unmatched points
    marked with a cross."""
    px, py = _two_d(x, "x"), _two_d(y, "y")
    _result(result, ("distance", "match1"), "a Matching, as pattern_distance returns")
    match1 = _indexes(result.match1, "result.match1")
    if match1.shape != (px.shape[0],):
        raise ValueError(f"result.match1 has {match1.shape[0]} entries for {px.shape[0]} points "
                         "of x")
    bad = np.flatnonzero((match1 < -1) | (match1 >= py.shape[0]))
    if bad.size:
        raise ValueError(f"result.match1[{bad[0]}] = {match1[bad[0]]} is not a point of y")
    ax = _axes(ax)
    matched1 = match1 >= 0
    matched2 = np.zeros(py.shape[0], bool)
    matched2[match1[matched1]] = True
    for i in np.flatnonzero(matched1):
        j = match1[i]
        ax.plot([px[i, 0], py[j, 0]], [px[i, 1], py[j, 1]], color="gray", lw=1, zorder=1)
    ax.scatter(px[matched1, 0], px[matched1, 1], color="tab:blue", label="x", zorder=2)
    ax.scatter(py[matched2, 0], py[matched2, 1], color="tab:orange", label="y", zorder=2)
    ax.scatter(px[~matched1, 0], px[~matched1, 1], color="tab:blue", marker="x", s=60,
               label="x unmatched", zorder=3)
    ax.scatter(py[~matched2, 0], py[~matched2, 1], color="tab:orange", marker="x", s=60,
               label="y unmatched", zorder=3)
    ax.set_title(f"distance {result.distance:.4g}")
    ax.legend(loc="best", fontsize="small")
    return ax


def plot_prototype(patterns, result, ax=None, *, points=None, labels=None, label_order=None,
                   columns=None):
    """A 2-D collection coloured by pattern, the prototype's points (a
    PatternPrototype) on top, and a line from each to its partners."""
    coll = inp.collection(patterns, "patterns", "pattern", points=points, labels=labels,
                          label_order=label_order, columns=columns, dims=2)
    pts = coll.points
    if pts.shape[1] != 2:
        raise ValueError(f"patterns must have 2 coordinates to be plotted, not {pts.shape[1]}")
    _result(result, ("prototype", "objective", "match"),
            "a PatternPrototype, as grid_prototype and marginal_prototype return")
    proto = inp.pattern(inp._array(result.prototype, "result.prototype"), "result.prototype", 2)
    if proto.shape[1] != 2:
        raise ValueError(f"result.prototype must have 2 coordinates, not {proto.shape[1]}")
    match = _indexes(result.match, "result.match")
    if match.shape != (pts.shape[0],):
        raise ValueError(f"result.match has {match.shape[0]} entries for {pts.shape[0]} points")
    bad = np.flatnonzero((match < -1) | (match >= proto.shape[0]))
    if bad.size:
        raise ValueError(f"result.match[{bad[0]}] = {match[bad[0]]} is not a prototype point")
    ax = _axes(ax)
    import matplotlib.pyplot as plt
    colours = plt.get_cmap("tab10")
    for i in np.flatnonzero(match >= 0):
        q = proto[match[i]]
        ax.plot([pts[i, 0], q[0]], [pts[i, 1], q[1]], color="lightgray", lw=0.8, zorder=1)
    for p, key in enumerate(coll.keys):
        members = coll.codes == p + 1
        ax.scatter(pts[members, 0], pts[members, 1], s=18, color=colours(p % 10), label=str(key),
                   zorder=2)
    ax.scatter(proto[:, 0], proto[:, 1], s=140, marker="*", color="black", label="prototype",
               zorder=3)
    ax.set_title(f"objective {result.objective:.4g}")
    if len(coll.keys) <= 12:
        ax.legend(loc="best", fontsize="small")
    return ax
