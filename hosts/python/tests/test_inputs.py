"""What the accepted forms of input mean: points without a label left out
when asked (dropna=True), one weight for every pattern, masked arrays
without masked values, and 64-bit integers a double holds exactly."""

import numpy as np
import pytest

import pointproto as pp

nan = float("nan")


def test_dropna_leaves_out_the_points_without_a_label():
    times = [0.1, 9.0, 0.5, 7.0, 0.3, 0.6, 8.0]
    labels = [1.0, nan, 1.0, None, 2.0, 2.0, nan]
    kept = [0, 2, 4, 5]
    want = pp.vp_prototype(points=[times[k] for k in kept], labels=[labels[k] for k in kept])
    got = pp.vp_prototype(points=times, labels=labels, dropna=True)
    assert got.prototype.tolist() == want.prototype.tolist() and got.patterns == [1.0, 2.0]
    assert got.objective == want.objective
    matrix = pp.pairwise_distances(points=times, labels=labels, dropna=True)
    assert np.array_equal(matrix, pp.pairwise_distances([[0.1, 0.5], [0.3, 0.6]]))


@pytest.mark.parametrize("builder", [pp.grid_prototype, pp.marginal_prototype])
def test_dropna_gives_no_match_to_the_points_left_out(builder):
    points = np.array([[0, 0], [5, 5], [1, 0], [0, 1], [9, 9], [1, 1]], float)
    labels = np.array([0, nan, 0, 1, nan, 1])
    kept = ~np.isnan(labels)
    want = builder(points=points[kept], labels=labels[kept])
    got = builder(points=points, labels=labels, dropna=True)
    assert np.array_equal(got.prototype, want.prototype) and got.objective == want.objective
    assert got.match.tolist() == [want.match[0], -1, want.match[1], want.match[2], -1,
                                  want.match[3]]


def test_dropna_in_a_data_frame_label_column():
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"t": [0.1, 0.4, 0.2, 0.9], "label": pd.array([1, None, 1, 2], "Int64")})
    with pytest.raises(ValueError, match=r"labels\[1\] = <NA> is a missing value"):
        pp.vp_prototype(frame)
    got = pp.vp_prototype(frame, dropna=True)
    assert got.patterns == [1, 2]
    assert got.prototype.tolist() == pp.vp_prototype([[0.1, 0.2], [0.9]]).prototype.tolist()


def test_one_weight_is_every_patterns_weight():
    trains = [[0.1, 0.5], [0.2], [0.4, 0.9, 1.2]]
    for builder in (pp.vp_prototype, pp.msu_prototype):
        a, b = builder(trains, weights=2.5), builder(trains, weights=[2.5] * 3)
        assert a.objective == b.objective and a.prototype.tolist() == b.prototype.tolist()
    patterns = [np.array([[0.0, 0.0], [1.0, 1.0]]), np.array([[0.5, 0.5]])]
    a, b = pp.grid_prototype(patterns, weights=3), pp.grid_prototype(patterns, weights=[3, 3])
    assert a.objective == b.objective and np.array_equal(a.prototype, b.prototype)


def test_masked_arrays_without_masked_values_and_exact_integers_are_taken():
    plain = pp.vp_distance([1.0, 2.0, 4.0], [1.5], shift_cost=2)
    masked = pp.vp_distance(np.ma.array([1.0, 2.0, 4.0], mask=False), [1.5], shift_cost=2)
    assert masked.distance == plain.distance
    assert masked.match1.tolist() == plain.match1.tolist()
    limit = 2**53
    big = pp.vp_distance(np.array([limit - 2, limit], np.uint64), np.array([limit], np.int64))
    assert big.distance == 1.0 and big.match2.tolist() == [1]


def test_empty_collections_and_large_sizes_are_what_the_input_can_use():
    # An empty collection has an empty prototype; a size setting beyond the
    # collection's points is bounded by them before anything is allocated.
    empty = pp.vp_prototype([])
    assert empty.prototype.size == 0 and empty.objective == 0 and empty.patterns == []
    grid = pp.grid_prototype(points=np.empty((0, 2)), labels=[])
    assert grid.prototype.shape == (0, 2) and grid.match.size == 0
    trains = [[0.1, 0.5], [0.2, 0.6, 0.9]]
    bounded = pp.vp_prototype(trains, max_size=2**31 - 1)
    assert bounded.prototype.tolist() == pp.vp_prototype(trains, max_size=5).prototype.tolist()
    square = [np.array([[0.0, 0.0], [1.0, 1.0]])]
    assert np.array_equal(pp.marginal_prototype(square, max_size=2**31 - 1).prototype,
                          pp.marginal_prototype(square, max_size=2).prototype)
