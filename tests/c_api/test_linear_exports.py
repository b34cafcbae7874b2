"""The kestrava_linear_* exports: the fit's order of the points, NaN among the
x values included, and values against numpy.interp. What the linear group
shares with others (its refusals, worked values, batches against single
evaluation) is in test_export_conventions.py."""
import math

import numpy as np
import pytest

from conftest import group_fixture, last_error

group = group_fixture("linear")


def test_fit_sorts_unsorted_points(lib, group, handle):
    assert group.fit(lib, handle, [3, 1, 2], [30, 10, 20]) == 0
    assert last_error(lib) == ""
    assert group.eval(lib, handle, 1.5) == (0, 15.0)


# What the header promises of a fit with NaN among the x values: numbers that
# ascend, NaN aside, are kept in the order given, NaN where it stands;
# otherwise the sort puts NaN after every number. The values held beyond the
# data show which end each fit kept.
@pytest.mark.parametrize("x, y, low, high", [
    # Kept as given: the last x is 1, so its y holds beyond the data.
    ([0.0, math.nan, 1.0], [0.0, 7.0, 1.0], 0.0, 1.0),
    ([math.nan, 0.0, 1.0], [7.0, 0.0, 1.0], None, 1.0),
    # Sorted: 0, 1, then NaN, so the left end is 0 whatever came first.
    ([1.0, math.nan, 0.0], [1.0, 7.0, 0.0], 0.0, None),
], ids=["nan-inside", "nan-first", "descending"])
def test_fit_keeps_or_sorts_nan_as_the_header_says(lib, group, handle, x, y, low, high):
    assert group.fit(lib, handle, x, y) == 0
    for query, expected in ((-5.0, low), (5.0, high)):
        if expected is None:  # that end is the NaN: no value to hold
            continue
        assert group.eval(lib, handle, query) == (0, expected)


def test_values_match_numpy_interp_on_random_data(lib, group, handle):
    rng = np.random.default_rng(3)
    x = np.sort(rng.uniform(-3, 3, 40))
    y = rng.normal(size=40)
    q = rng.uniform(-4, 4, 1000)
    assert group.fit(lib, handle, x.tolist(), y.tolist()) == 0
    status, values = group.eval_many(lib, handle, q.tolist())
    assert status == 0
    np.testing.assert_allclose(values, np.interp(q, x, y), rtol=1e-12, atol=1e-12)
