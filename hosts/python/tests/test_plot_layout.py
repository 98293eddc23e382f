"""The plots stay readable: no text outside the figure or on top of other
text, a distinct style and a legend entry per pattern, a line per matched
pair, equal aspect in the plane, and a spike-train alignment."""

import matplotlib.pyplot as plt
import matplotlib.text
import numpy as np
import pytest

import pointproto as pp
from pointproto import plotting


def drawn_texts(fig):
    """The visible, non-empty texts of the figure with their extents in pixels."""
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    return [(t, t.get_window_extent(renderer)) for t in fig.findobj(matplotlib.text.Text)
            if t.get_visible() and t.get_text().strip()]


def inside(box, bounds):
    return (box.x0 >= bounds.x0 - 1 and box.y0 >= bounds.y0 - 1 and box.x1 <= bounds.x1 + 1
            and box.y1 <= bounds.y1 + 1)


def assert_no_clipped_text(fig):
    """Every axes with all it draws (tick labels, axis labels, title, legend)
    and every text the figure draws lie within the figure."""
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    for ax in fig.axes:
        box = ax.get_tightbbox(renderer)
        assert inside(box, fig.bbox), f"{ax} draws at {box}, outside the figure {fig.bbox}"
    for text in fig.texts:
        box = text.get_window_extent(renderer)
        assert inside(box, fig.bbox), f"{text.get_text()!r} at {box} leaves the figure"


def shown_ticklabels(ax):
    """The y tick labels drawn: non-empty, at ticks within the axes' limits."""
    low, high = sorted(ax.get_ylim())
    return [t for t, y in zip(ax.get_yticklabels(), ax.get_yticks()) if t.get_text() and low <= y <= high]


def assert_apart(boxes):
    for a, b in zip(boxes, boxes[1:]):
        assert not a.overlaps(b), f"labels overlap: {a} and {b}"


@pytest.fixture
def trains(rng):
    return [np.sort(rng.uniform(0, 2, rng.poisson(15))) for _ in range(50)]


def test_raster_of_50_trains_thins_its_labels(trains):
    proto = pp.vp_prototype(trains[:10], shift_cost=10)
    ax = pp.plot_raster(trains, proto)
    texts = shown_ticklabels(ax)
    assert 5 <= len(texts) <= plotting.MAX_ROW_LABELS + 1
    assert texts[0].get_text() == "prototype" and texts[1].get_text() == "0"
    fig = ax.figure
    boxes = sorted((box for t, box in drawn_texts(fig) if t in texts), key=lambda b: b.y0)
    assert len(boxes) == len(texts)
    assert_apart(boxes)
    assert_no_clipped_text(fig)
    # The "train" axis label sits left of every tick label.
    fig.canvas.draw()
    ylabel = ax.yaxis.label.get_window_extent(fig.canvas.get_renderer())
    assert all(ylabel.x1 <= box.x0 + 1 for box in boxes)
    plt.close(fig)


def test_raster_labels_argument(trains):
    ax = pp.plot_raster(trains[:4], labels=["a", "b", "c", "d"], unit="s")
    assert [t.get_text() for t in ax.get_yticklabels()] == ["a", "b", "c", "d"]
    assert ax.get_xlabel() == "time (s)"
    ax = pp.plot_raster(trains[:4], labels=False)
    assert not any(t.get_text() for t in ax.get_yticklabels())
    with pytest.raises(ValueError, match="labels has 2 entries for 4 rows"):
        pp.plot_raster(trains[:4], labels=["a", "b"])
    plt.close("all")


def test_raster_in_subplots_keeps_text_inside():
    fig, axes = plt.subplots(1, 3, figsize=(9, 4), layout="constrained")
    rng = np.random.default_rng(5)
    for k, ax in enumerate(axes):
        trains = [np.sort(rng.uniform(0, 1, 10)) for _ in range(10 + 20 * k)]
        pp.plot_raster(trains, trains[0], ax=ax)
    assert_no_clipped_text(fig)
    plt.close(fig)


def test_pattern_styles_are_distinct():
    for n in (1, 10, 12, 20, 21, 100):
        styles = plotting.pattern_styles(n)
        keys = {(tuple(np.round(colour, 6)), marker) for colour, marker in styles}
        assert len(keys) == n
    colours = {tuple(np.round(c, 6)) for c, _ in plotting.pattern_styles(12)}
    assert len(colours) == 12


def test_prototype_of_12_patterns(rng):
    patterns = [rng.normal(0, 0.4, (6, 2)) + [3 * np.cos(k / 2), 3 * np.sin(k / 2)] for k in range(12)]
    result = pp.marginal_prototype(patterns, insert_cost=3, delete_cost=3)
    assert (result.match >= 0).any()
    ax = pp.plot_prototype(patterns, result, unit="m")
    fig = ax.figure
    points = [c for c in ax.collections if c.get_label() != "prototype"]
    assert len(points) == 12
    styles = {(tuple(np.round(c.get_facecolor()[0], 6)), id(c.get_paths()[0]) and c.get_paths()[0].vertices.shape)
              for c in points}
    assert len({s[0] for s in styles}) == 12, "two patterns share a colour"
    assert len(ax.lines) == (result.match >= 0).sum()
    assert all(line.get_alpha() >= 0.5 and line.get_linewidth() >= 1 for line in ax.lines)
    legend = ax.get_legend()
    assert [t.get_text() for t in legend.get_texts()] == [str(k) for k in range(12)] + ["prototype"]
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    assert not legend.get_window_extent(renderer).overlaps(ax.get_window_extent(renderer)), \
        "the legend covers the data"
    assert_no_clipped_text(fig)
    assert ax.get_aspect() == 1.0
    assert ax.get_xlabel() == "coordinate 1 (m)" and ax.get_ylabel() == "coordinate 2 (m)"
    plt.close(fig)


def test_alignment_of_two_trains():
    x, y = [0.1, 0.5, 0.9, 3.5], [0.12, 0.55, 2.0]
    result = pp.vp_distance(x, y, shift_cost=2)
    ax = pp.plot_matching(x, y, result, unit="s")
    matched = int((result.match1 >= 0).sum())
    assert matched == 2
    assert len(ax.lines) == matched
    for line in ax.lines:   # each line joins a time of x (upper row) to its partner in y
        (x0, x1), (y0, y1) = line.get_data()
        assert x0 in x and x1 == y[result.match1[x.index(x0)]] and y0 > y1
    assert [t.get_text() for t in ax.get_yticklabels()] == ["x", "y"]
    assert ax.get_xlabel() == "time (s)"
    labels = [t.get_text() for t in ax.get_legend().get_texts()]
    assert labels == ["matched pair", "unmatched in x (deleted)", "unmatched in y (inserted)"]
    assert_no_clipped_text(ax.figure)
    plt.close(ax.figure)


def test_matching_in_the_plane(rng):
    x, y = rng.uniform(0, 1, (8, 2)), rng.uniform(0, 1, (6, 2))
    result = pp.optimal_distance(x, y, insert_cost=0.2, delete_cost=0.2)
    ax = pp.plot_matching(x, y, result)
    assert len(ax.lines) == (result.match1 >= 0).sum()
    assert ax.get_aspect() == 1.0 and ax.get_xlabel() == "coordinate 1"
    fig = ax.figure
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    assert not ax.get_legend().get_window_extent(renderer).overlaps(ax.get_window_extent(renderer))
    assert_no_clipped_text(fig)
    plt.close(fig)
