"""Each plot renders with the Agg backend to a PNG that is not blank."""

import matplotlib.image
import matplotlib.pyplot as plt
import numpy as np
import pytest

import pointproto as pp


def assert_drawn(ax, path):
    assert ax.figure is not None
    ax.figure.savefig(path)
    plt.close(ax.figure)
    pixels = matplotlib.image.imread(str(path))[..., :3]
    # Not one colour: more than a handful of pixels differ from the background.
    background = pixels[0, 0]
    assert (np.abs(pixels - background).sum(axis=2) > 0.1).sum() > 500


def test_raster_with_prototype(rng, tmp_path):
    trains = [np.sort(rng.uniform(0, 1, rng.integers(3, 15))) for _ in range(8)] + [[]]
    result = pp.vp_prototype(trains, shift_cost=10)
    ax = pp.plot_raster(trains, result)
    assert [t.get_text() for t in ax.get_yticklabels()][0] == "prototype"
    assert_drawn(ax, tmp_path / "raster.png")
    assert_drawn(pp.plot_raster(trains), tmp_path / "plain.png")


def test_matching(rng, tmp_path):
    x, y = rng.uniform(0, 1, (8, 2)), rng.uniform(0, 1, (6, 2))
    result = pp.pattern_distance(x, y, insert_cost=0.2, delete_cost=0.2)
    assert (result.match1 == -1).any()
    ax = pp.plot_matching(x, y, result)
    assert len(ax.lines) == (result.match1 >= 0).sum()
    assert_drawn(ax, tmp_path / "matching.png")
    with pytest.raises(ValueError, match="match1 has"):
        pp.plot_matching(x[:3], y, result)


def test_prototype(rng, tmp_path):
    patterns = [rng.normal(0, 1, (10, 2)) + [p, 0] for p in range(3)]
    result = pp.marginal_prototype(patterns)
    ax = pp.plot_prototype(patterns, result)
    assert len(ax.lines) == (result.match >= 0).sum()
    assert_drawn(ax, tmp_path / "prototype.png")
    fig, given = plt.subplots()
    assert pp.plot_prototype(patterns, pp.grid_prototype(patterns, dim_tolerance=0.5), ax=given) is given
    assert_drawn(given, tmp_path / "grid.png")
