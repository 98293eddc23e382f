"""Plots with matplotlib; each function draws on `ax` (a new figure's axes by
default) and returns the Axes.

A new figure uses matplotlib's constrained layout, so tick labels, axis
labels and a legend placed beside the data stay inside the figure. Patterns
get a colour and a marker each (see `pattern_styles`), so that 12 or more
patterns stay apart, and the legend beside the axes says which is which.
"""

import math

import numpy as np

from . import _inputs as inp

# Above this many rows a raster shows every k-th label only; above this many
# patterns the legend is left out (it would be taller than the figure).
MAX_ROW_LABELS = 20
MAX_LEGEND_ENTRIES = 40

_MARKERS = ("o", "s", "^", "D", "v", "P", "X", "<", ">", "h")


def _axes(ax, size=None):
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt
    return plt.figure(figsize=size, layout="constrained").add_subplot()


def pattern_styles(n):
    """A distinct colour and marker for each of `n` patterns.

    Up to 10 patterns take the 10 colours of matplotlib's "tab10" with round
    markers; up to 20 the dark and then the light colours of "tab20", the
    second ten with square markers; beyond that the 20 colours repeat with a
    new marker each round, so every (colour, marker) pair differs.

    Parameters
    ----------
    n : int
        The number of patterns.

    Returns
    -------
    list of (tuple, str)
        An RGBA colour and a matplotlib marker per pattern.

    Examples
    --------
    >>> from pointproto.plotting import pattern_styles
    >>> [marker for _, marker in pattern_styles(12)][9:]
    ['o', 's', 's']
    """
    import matplotlib

    if n <= 10:
        colours = [matplotlib.colormaps["tab10"](k) for k in range(10)]
    else:
        tab20 = matplotlib.colormaps["tab20"]
        colours = [tab20(k) for k in range(0, 20, 2)] + [tab20(k) for k in range(1, 20, 2)]
    return [(colours[k % len(colours)], _MARKERS[(k // 10) % len(_MARKERS)]) for k in range(n)]


def _unit_label(what, unit):
    return f"{what} ({unit})" if unit else what


def _legend_beside(ax, title=None):
    """The legend to the right of the axes, in as many columns as it needs to
    stay within the height of the axes."""
    handles, names = ax.get_legend_handles_labels()
    if not handles:
        return None
    columns = max(1, math.ceil(len(handles) / 20))
    return ax.legend(handles, names, loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0.0,
                     fontsize="small", title=title, title_fontsize="small", ncol=columns,
                     frameon=False, markerscale=1.0)


def _row_labels(labels, default, name):
    """The labels of the raster rows: the defaults, none (False) or the given list."""
    if labels is None or labels is True:
        return list(default)
    if labels is False:
        return [""] * len(default)
    given = [str(v) for v in labels]
    if len(given) != len(default):
        raise ValueError(f"{name} has {len(given)} entries for {len(default)} rows")
    return given


def _thinned(positions, names, keep):
    """At most `keep` of the labels, evenly spread, the first always kept."""
    if len(names) <= keep:
        return positions, names
    step = math.ceil(len(names) / keep)
    chosen = list(range(0, len(names), step))
    return [positions[i] for i in chosen], [names[i] for i in chosen]


def _prototype_times(prototype):
    times = getattr(prototype, "prototype", prototype)
    array = inp._array(times, "prototype")
    if array.ndim != 1:
        raise ValueError(f"prototype must be 1-D times, not of shape {array.shape}")
    times = np.sort(np.asarray(array, dtype=np.float64))
    inp._first_bad(times, "prototype")
    return times


def plot_raster(trains, prototype=None, ax=None, color="black", prototype_color="tab:red", *,
                labels=None, unit=None, max_labels=MAX_ROW_LABELS):
    """A raster of spike trains, with their prototype below them.

    One row per train (train 0 at the top), a tick per spike. With more rows
    than `max_labels`, only every k-th row is labelled, so that labels never
    overlap; the figure of a new plot grows with the number of rows.

    Parameters
    ----------
    trains : sequence or mapping of array_like, or pandas.DataFrame
        The spike trains, as the prototype builders take them.
    prototype : array_like or TrainPrototype, optional
        Times drawn as a highlighted row labelled "prototype".
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; by default a new figure's, with constrained
        layout.
    color, prototype_color : matplotlib colour
        Colours of the trains' and the prototype's ticks.
    labels : None, False or sequence of str
        The row labels: None for the trains' labels, False for none, or one
        label per train.
    unit : str, optional
        Time unit for the axis label ("time (s)"); taken from neo trains
        when not given.
    max_labels : int, default 20
        At most this many rows are labelled.

    Returns
    -------
    matplotlib.axes.Axes

    Raises
    ------
    ValueError
        `labels` of the wrong length, or a prototype that is not 1-D finite
        times.

    See Also
    --------
    pointproto.vp_prototype : the prototype of a collection of trains.

    Examples
    --------
    >>> import numpy as np, pointproto as pp
    >>> rng = np.random.default_rng(0)
    >>> trains = [np.sort(rng.uniform(0, 1, 10)) for _ in range(50)]
    >>> ax = pp.plot_raster(trains, pp.vp_prototype(trains[:5], shift_cost=20), unit="s")
    >>> ax.get_xlabel()
    'time (s)'
    """
    units = inp.Units()
    coll = inp.collection(trains, "trains", "train", units=units, need_items=True)
    ax = _axes(ax, (6.4, min(9.0, 2.0 + 0.12 * len(coll.items))))
    rows = coll.items
    n = len(rows)
    names = _row_labels(labels, [str(k) for k in coll.keys], "labels")
    if rows:
        ax.eventplot(rows[::-1], colors=color, lineoffsets=np.arange(1, n + 1),
                     linelengths=0.8, linewidths=1.0 if n <= 60 else 0.6)
    ticks, shown = _thinned(list(range(n, 0, -1)), names, max_labels)
    if prototype is not None:
        times = _prototype_times(prototype)
        ax.eventplot([times], colors=prototype_color, lineoffsets=[-0.5], linelengths=1.2,
                     linewidths=2)
        ax.axhspan(-1.25, 0.25, color=prototype_color, alpha=0.12, lw=0)
        ticks, shown = [-0.5] + ticks, ["prototype"] + shown
    ax.set_yticks(ticks)
    ax.set_yticklabels(shown, fontsize="small" if n > 10 else None)
    ax.set_ylim(-1.5 if prototype is not None else 0.25, n + 0.75)
    if unit is None and units.unit is not None:
        unit = str(units.unit.dimensionality)
    ax.set_xlabel(_unit_label("time", unit))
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


def _checked_match1(result, n1, n2):
    match1 = _indexes(result.match1, "result.match1")
    if match1.shape != (n1,):
        raise ValueError(f"result.match1 has {match1.shape[0]} entries for {n1} points of x")
    bad = np.flatnonzero((match1 < -1) | (match1 >= n2))
    if bad.size:
        raise ValueError(f"result.match1[{bad[0]}] = {match1[bad[0]]} is not a point of y")
    return match1


def _is_train(value):
    array = inp._array(getattr(value, "magnitude", value), "x")
    return array.ndim == 1 or (array.ndim == 2 and array.shape[1] == 1)


def _times(value, name, units):
    array = units.times(value, name)
    array = np.asarray(inp._array(array, name), dtype=np.float64).reshape(-1)
    inp._first_bad(array, name)
    return array


def _plot_alignment(x, y, result, ax, unit, names):
    units = inp.Units()
    tx, ty = _times(x, "x", units), _times(y, "y", units)
    match1 = _checked_match1(result, tx.shape[0], ty.shape[0])
    ax = _axes(ax, (6.4, 2.8))
    matched1 = match1 >= 0
    matched2 = np.zeros(ty.shape[0], bool)
    matched2[match1[matched1]] = True
    rows = {"x": 2.0, "y": 1.0}
    for k, i in enumerate(np.flatnonzero(matched1)):
        ax.plot([tx[i], ty[match1[i]]], [rows["x"] - 0.3, rows["y"] + 0.3], color="tab:blue", lw=1.2,
                zorder=1, label="matched pair" if k == 0 else None)
    for times, row, keep, colour in ((tx, rows["x"], matched1, "black"), (ty, rows["y"], matched2, "black")):
        ax.vlines(times[keep], row - 0.3, row + 0.3, color=colour, lw=1.5, zorder=2)
    ax.vlines(tx[~matched1], rows["x"] - 0.3, rows["x"] + 0.3, color="tab:red", lw=2, zorder=3,
              label=f"unmatched in {names[0]} (deleted)" if (~matched1).any() else None)
    ax.vlines(ty[~matched2], rows["y"] - 0.3, rows["y"] + 0.3, color="tab:orange", lw=2, zorder=3,
              linestyles="dashed", label=f"unmatched in {names[1]} (inserted)" if (~matched2).any() else None)
    ax.set_yticks([rows["x"], rows["y"]])
    ax.set_yticklabels(list(names))
    ax.set_ylim(0.4, 2.6)
    if unit is None and units.unit is not None:
        unit = str(units.unit.dimensionality)
    ax.set_xlabel(_unit_label("time", unit))
    ax.set_title(f"distance {result.distance:.4g}, {int(matched1.sum())} matched pairs", fontsize="medium")
    _legend_beside(ax)
    return ax


def plot_matching(x, y, result, ax=None, *, unit=None, names=("x", "y")):
    """A matching between two patterns, or the alignment of two spike trains.

    Two spike trains (1-D) are drawn as two rows of ticks, `x` above `y`,
    with a line from each time to its partner and the unmatched times in
    colour (deleted from `x`, inserted from `y`). Two 2-D patterns are drawn
    in their plane at equal aspect, a segment per matched pair, unmatched
    points marked with a cross. The legend stands beside the axes.

    Parameters
    ----------
    x, y : array_like
        Two spike trains, or two ``(n, 2)`` point patterns.
    result : Matching
        The matching of `x` and `y`, as `vp_distance`, `pattern_distance`
        or `optimal_distance` return it.
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; by default a new figure's.
    unit : str, optional
        Unit of the times or coordinates, for the axis labels.
    names : (str, str), default ("x", "y")
        The two patterns' names in the legend and on the rows.

    Returns
    -------
    matplotlib.axes.Axes

    Raises
    ------
    ValueError
        A matching that does not fit the inputs, or patterns that are not
        2-D.
    TypeError
        A `result` that is not a matching.

    See Also
    --------
    pointproto.vp_distance, pointproto.optimal_distance

    Examples
    --------
    >>> import pointproto as pp
    >>> x, y = [0.1, 0.5, 0.9, 3.5], [0.12, 0.55, 2.0]
    >>> ax = pp.plot_matching(x, y, pp.vp_distance(x, y, shift_cost=2), unit="s")
    >>> len(ax.lines)   # one line per matched pair
    2
    """
    _result(result, ("distance", "match1"), "a Matching, as pattern_distance or vp_distance returns")
    if _is_train(x) and _is_train(y):
        return _plot_alignment(x, y, result, ax, unit, names)
    px, py = _two_d(x, "x"), _two_d(y, "y")
    match1 = _checked_match1(result, px.shape[0], py.shape[0])
    ax = _axes(ax, (6.4, 4.8))
    matched1 = match1 >= 0
    matched2 = np.zeros(py.shape[0], bool)
    matched2[match1[matched1]] = True
    for k, i in enumerate(np.flatnonzero(matched1)):
        j = match1[i]
        ax.plot([px[i, 0], py[j, 0]], [px[i, 1], py[j, 1]], color="0.35", lw=1.2, zorder=1,
                label="matched pair" if k == 0 else None)
    ax.scatter(px[matched1, 0], px[matched1, 1], color="tab:blue", marker="o", s=30, label=names[0],
               zorder=2)
    ax.scatter(py[matched2, 0], py[matched2, 1], facecolors="none", edgecolors="tab:orange", marker="s",
               s=40, lw=1.5, label=names[1], zorder=2)
    ax.scatter(px[~matched1, 0], px[~matched1, 1], color="tab:blue", marker="x", s=60,
               label=f"{names[0]} unmatched", zorder=3)
    ax.scatter(py[~matched2, 0], py[~matched2, 1], color="tab:orange", marker="x", s=60,
               label=f"{names[1]} unmatched", zorder=3)
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_xlabel(_unit_label("coordinate 1", unit))
    ax.set_ylabel(_unit_label("coordinate 2", unit))
    ax.set_title(f"distance {result.distance:.4g}", fontsize="medium")
    _legend_beside(ax)
    return ax


def plot_prototype(patterns, result, ax=None, *, points=None, labels=None, label_order=None,
                   columns=None, unit=None):
    """A 2-D collection coloured by pattern, with its prototype and the partners.

    Every pattern has its own colour and marker (`pattern_styles`), named in
    a legend beside the axes (left out above 40 patterns); the prototype's
    points are black stars, and each collection point is joined to its
    prototype partner by a line of its pattern's colour. The plane is drawn
    at equal aspect.

    Parameters
    ----------
    patterns : sequence or mapping of array_like, or pandas.DataFrame
        The collection, as `marginal_prototype` and `grid_prototype` take it.
    result : PatternPrototype
        The prototype of that collection.
    ax : matplotlib.axes.Axes, optional
        The axes to draw on; by default a new figure's.
    points, labels, label_order, columns
        The collection given as points with labels, as for the builders.
    unit : str, optional
        Unit of the coordinates, for the axis labels.

    Returns
    -------
    matplotlib.axes.Axes

    Raises
    ------
    ValueError
        Patterns that are not 2-D, or a result that does not fit them.
    TypeError
        A `result` that is not a PatternPrototype.

    See Also
    --------
    pointproto.marginal_prototype, pointproto.grid_prototype

    Examples
    --------
    >>> import numpy as np, pointproto as pp
    >>> rng = np.random.default_rng(1)
    >>> patterns = [rng.normal(0, 0.2, (5, 2)) + [k % 3, 0] for k in range(12)]
    >>> result = pp.marginal_prototype(patterns, insert_cost=1, delete_cost=1)
    >>> ax = pp.plot_prototype(patterns, result, unit="mm")
    >>> len(ax.get_legend().get_texts())   # 12 patterns and the prototype
    13
    """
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
    ax = _axes(ax, (7.2, 5.2))
    styles = pattern_styles(len(coll.keys))
    for i in np.flatnonzero(match >= 0):
        q = proto[match[i]]
        colour = styles[coll.codes[i] - 1][0]
        ax.plot([pts[i, 0], q[0]], [pts[i, 1], q[1]], color=colour, alpha=0.7, lw=1.0, zorder=1)
    for p, key in enumerate(coll.keys):
        members = coll.codes == p + 1
        colour, marker = styles[p]
        ax.scatter(pts[members, 0], pts[members, 1], s=22, color=colour, marker=marker, label=str(key),
                   zorder=2)
    ax.scatter(proto[:, 0], proto[:, 1], s=180, marker="*", color="black", edgecolors="white",
               linewidths=0.8, label="prototype", zorder=3)
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_xlabel(_unit_label("coordinate 1", unit))
    ax.set_ylabel(_unit_label("coordinate 2", unit))
    ax.set_title(f"objective {result.objective:.4g}", fontsize="medium")
    if len(coll.keys) <= MAX_LEGEND_ENTRIES:
        _legend_beside(ax, title="pattern")
    return ax


def plot_vp_profile(profile, ax=None, q_max=None, **style):
    """The edit distance of a vp_distance_profile as a function of the shift
    cost q (a concave broken line), its breakpoints marked.

    Parameters
    ----------
    profile : VpProfile
        The result of pointproto.vp_distance_profile.
    ax : matplotlib.axes.Axes, optional
    q_max : float, optional
        The right end of the q axis (default: 1.5 times the last breakpoint,
        or 1).
    **style :
        Passed to Axes.plot.

    Returns
    -------
    matplotlib.axes.Axes

    Examples
    --------
    >>> import pointproto as pp
    >>> ax = pp.plot_vp_profile(pp.vp_distance_profile([0.1, 0.5], [0.2, 0.6]))
    """
    ax = _axes(ax)
    breaks = np.asarray(profile.breakpoints, dtype=np.float64)
    last = float(breaks[-1]) if breaks.size else 0.0
    q_max = (1.5 * last if last > 0 else 1.0) if q_max is None else float(q_max)
    q = np.concatenate([breaks[breaks <= q_max], [q_max]])
    line, = ax.plot(q, profile(q), **style)
    ax.plot(q[:-1], profile(q[:-1]), "o", color=line.get_color(), markersize=3)
    ax.set_xlabel("shift cost q")
    ax.set_ylabel("distance")
    return ax
